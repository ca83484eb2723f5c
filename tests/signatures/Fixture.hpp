// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "signatures/SigningClock.hpp"
#include "support/Authority.hpp"
#include "support/FixedKey.hpp"
#include "support/PhysicalAccess.hpp"
#include "support/RawZip.hpp"
#include "support/Table.hpp"

#include <opc/crypto/CryptoEngine.hpp>
#include <opc/errors/Errors.hpp>
#include <opc/signatures/DigitalSignatureManager.hpp>
#include <opc/storage/zip/ZipPackage.hpp>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

namespace opc::model::test {

using certificates::CertificateValidationOptions;
using certificates::PKCS12Certificate;
using certificates::TrustStore;
using certificates::X509Certificate;
using certificates::X509CertificateChain;
using interfaces::OpenMode;
using opc::test::Bytes;
using opc::test::openssl;
using opc::test::toBytes;
using Fields = std::vector<std::string>;

inline const PartName DOCUMENT(u"/word/document.xml");
inline const PartName ORIGIN(u"/_xmlsignatures/origin.sigs");
inline const std::string PART = "_xmlsignatures/sig1.xml";
inline const std::u16string TYPE = u"http://schemas.openxmlformats.org/package/2006/relationships/digitalsignature/";
inline constexpr auto BY_ID = RelationshipSelectorType::ById, BY_TYPE = RelationshipSelectorType::ByType;
inline const SignatureParams params1024{DigestMethod::SHA256, SignatureMethod::RSA1024};

/// All tests sign at one time.
inline const bool clockStands = [] {
    setSigningClock([] { return boost::posix_time::time_from_string("2026-03-04 05:06:59.5"); });
    return true;
}();

/// The private key that most tests sign with, since its signatures are made at once.
inline Bytes fixedKey() {
    return crypto::CryptoEngine::decodeBase64(opc::test::FIXED_PRIVATE_KEY);
}
inline Bytes publicKeyOf(const Bytes& privateKey) {
    return crypto::RSAPrivateKey::fromDER(privateKey).getPublicKey().toDER();
}

/// Replaces the first occurrence of a text; it has to be there.
inline void replaceIn(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t found = text.find(from);
    if (found == std::string::npos)
        throw std::runtime_error("there is no \"" + from + "\" in " + text);
    text.replace(found, from.size(), to);
}

/// The first element of a name that has an end tag, with all that it holds.
inline std::string elementOf(const std::string& text, const std::string& name) {
    const std::string end = "</" + name + '>';
    const std::size_t start = text.find('<' + name);
    return text.substr(start, text.find(end, start) + end.size() - start);
}

/// What someone has who changes a package behind the library's back: the items of its ZIP file, by name.
class Items {
public:
    Items() = default;
    explicit Items(Bytes zip) {
        storage::ZipPackage package(zip);
        package.open(OpenMode::ReadOnly);
        for (const storage::ZipItem& item : package.getItems())
            items_.emplace_back(item.name, opc::test::readAll(*package.getItemInputStream(item.name)));
    }

    std::string& operator[](const std::string& name) {
        for (auto& item : items_)
            if (item.first == name)
                return item.second;
        return items_.emplace_back(name, std::string()).second;
    }
    void erase(const std::string& name) {
        std::erase_if(
            items_, [&](const auto& each) { return each.first == name; });
    }
    void reverse() { std::reverse(items_.begin(), items_.end()); }
    std::map<std::string, std::string> byName() const { return {items_.begin(), items_.end()}; }

    Bytes toZip(int method = Z_DEFLATED) const {
        std::vector<opc::test::RawItem> raw;
        for (const auto& [name, content] : items_)
            raw.push_back({name, content, method});
        return opc::test::makeZip(raw);
    }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

/// A package of two texts, a picture and core properties, with relationships of all kinds.
inline Items letter() {
    Items items;
    for (const Fields& row : opc::test::readTable("signatures/letter.tsv"))
        items[row.at(0)] = boost::replace_all_copy(row.at(1), "\\0", std::string(1, '\0'));
    return items;
}

/// A package in the bytes of a ZIP file, open, with its signatures.
class Opened {
public:
    explicit Opened(Bytes& zip, OpenMode mode = OpenMode::ReadWrite, const storage::ZipOptions& options = {})
        : physical(zip, options), package(physical), manager(package) {
        package.open(mode);
    }
    /// With signatures of all forms.
    /// @param form of new ones.
    Opened(Bytes& zip, OpenMode mode, SignatureForm form)
        : physical(zip), package(physical), manager(package, getAllSignatureForms(), form) {
        package.open(mode);
    }
    /// To be changed, with signatures of all forms.
    Opened(Bytes& zip, SignatureForm form) : Opened(zip, OpenMode::ReadWrite, form) {}

    storage::ZipPackage physical;
    Package package;
    DigitalSignatureManager manager;
};

/// Opens a package, lets an action change it, and saves it.
/// @param how a mode to open it in, or the form of new signatures.
template <class Action, class How = OpenMode>
Bytes changed(Bytes zip, Action action, How how = OpenMode::ReadWrite) {
    Opened opened(zip, how);
    action(opened);
    opened.package.close();
    return zip;
}

inline DigitalSignature sign(Opened& opened) {
    return opened.manager.signPackage(fixedKey(), params1024);
}
inline DigitalSignature countersign(Opened& opened) {
    return opened.manager.countersignAllSignatures(fixedKey(), params1024);
}
/// In the form that the manager writes.
inline DigitalSignature signInForm(Opened& opened) {
    crypto::KeySigner signer = crypto::KeySigner::fromPEMOrDER(fixedKey());
    return opened.manager.sign(opened.manager.getAllPartsAndRels(), signer, SigningOptions());
}
inline Bytes signedLetter(SignatureForm form = SignatureForm::Library) {
    return changed(letter().toZip(), signInForm, form);
}

/// A signature of the document and of some of its relationships, by Id and by type.
inline Bytes signedInPart() {
    return changed(
        letter().toZip(),
        [](Opened& opened) {
            const URI document = DOCUMENT.getURI();
            opened.manager.sign({DOCUMENT}, {{document, BY_ID, u"rId1"}, {document, BY_TYPE, u"urn:link"}}, fixedKey(),
                                params1024);
        });
}

/// Everything is asked of certificates, in the middle of 2025; or nothing.
inline CertificateValidationOptions allOptions() {
    CertificateValidationOptions options;
    options.setPointInTime(boost::posix_time::time_from_string("2025-06-01 12:00:00"));
    return options;
}
inline CertificateValidationOptions noOptions() {
    CertificateValidationOptions options;
    options.setCheckChain(false);
    options.setCheckPurpose(false);
    options.setCheckValidityTime(false);
    return options;
}

/// What all signatures of a package come to: "valid", "unsigned", "invalid", with the first problem where it is another
/// than that a digest differs, or what is thrown.
inline std::string verdictOn(Bytes zip) {
    try {
        const Opened opened(zip, OpenMode::ReadOnly, SignatureForm::Library);
        if (!opened.manager.isPackageSigned())
            return "unsigned";
        if (opened.manager.verifyAllSignatures(noOptions(), TrustStore()).isSignatureValid())
            return "valid";
        for (const SignatureReport& each : opened.manager.examineAllSignatures(noOptions(), TrustStore()))
            if (!each.problem.empty())
                return "refused \"" + each.problem + '"';
            else if (!each.signatureValueHolds)
                return "invalid: the value";
            else if (const ReferenceReport* problem = each.findFirstProblem())
                return problem->verdict == ReferenceVerdict::DigestDiffers ? "invalid" : "invalid: " + problem->problem;
        return "no report says why";
    } catch (const InvalidSignature& e) {
        return std::string("refused \"") + e.what() + '"';
    } catch (const InvalidRelationshipContent& e) {
        return std::string("refused \"") + e.what() + '"';
    }
}

/// Texts of a row, where {Manifest/Reference|a|b} is that element of a signature part with "b" in place of "a".
inline std::string expanded(std::string text, const std::string& part) {
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
        const std::size_t end = text.find('}', at);
        Fields parts, path;
        boost::split(parts, text.substr(at + 1, end - at - 1), boost::is_any_of("|"));
        std::string element = part;
        for (const std::string& name : boost::split(path, parts[0], boost::is_any_of("/")))
            element = elementOf(element, name);
        for (std::size_t i = 1; i + 1 < parts.size(); i += 2)
            replaceIn(element, parts[i], parts[i + 1]);
        text.replace(at, end + 1 - at, element);
        at += element.size();
    }
    return opc::test::unescaped(std::move(text));
}

/// As if the owner of the fixed key had signed what the part says.
inline void signAgain(std::string& part) {
    auto digest = crypto::CryptoEngine::createDigestEngine(crypto::DigestAlgorithm::SHA256);
    digest.update(toBytes(elementOf(part, "Object")));
    const std::string value = crypto::CryptoEngine::encodeBase64(digest.finish());
    replaceIn(part, elementOf(part, "DigestValue"), "<DigestValue>" + value + "</DigestValue>");
    auto signer = crypto::CryptoEngine::createRSASigner(crypto::RSAPrivateKey::fromDER(fixedKey()),
                                                        crypto::DigestAlgorithm::SHA256);
    signer.update(toBytes(elementOf(part, "SignedInfo")));
    replaceIn(part, elementOf(part, "SignatureValue"),
              "<SignatureValue>" + crypto::CryptoEngine::encodeBase64(signer.sign()) + "</SignatureValue>");
}

/// Changes a package as a row says, from its third field to the last but one: see changes.tsv.
/// @param form of a signature that the row makes, and whose identifiers it means.
inline void change(Items& items, Fields row, SignatureForm form = SignatureForm::Library) {
    const std::string part = items.byName()[PART];
    if (form != SignatureForm::Library)
        for (std::string& field : row)
            field = boost::replace_all_copy(boost::replace_all_copy(field, "/digitalsignature/", "/digital-signature/"),
                                            "digital-signaturexml", "digital-signature-xml");
    for (std::size_t i = 2; i + 1 < row.size();) {
        const std::string item = row.at(i).empty() ? PART : row.at(i);
        if (++i; item == "sign")
            items = Items(changed(items.toZip(), signInForm, form));
        else if (item == "sign again")
            signAgain(items[PART]);
        else {
            const std::string from = expanded(row.at(i++), part), to = expanded(row.at(i++), part);
            if (from == "+")
                items[item] = to;
            else if (from == ">")
                items[to] = std::string(items[item]); // a copy: the other call may move the items
            else if (from != "-")
                replaceIn(items[item], from, to);
            if (from == ">" || from == "-")
                items.erase(item);
        }
    }
}

/// Keys and certificates by the openssl command. The key of "leaf" is the fixed one; "root" vouches for all others.
class KeyRing : public opc::test::Authority {
public:
    KeyRing() {
        std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n";
        for (std::size_t i = 0; i < opc::test::FIXED_PRIVATE_KEY.size(); i += 64)
            pem += std::string(opc::test::FIXED_PRIVATE_KEY.substr(i, 64)) + "\n";
        write("leaf.key", pem + "-----END RSA PRIVATE KEY-----\n");
        issue("root", "root", "", "basicConstraints=critical,CA:TRUE");
        issue("leaf");
    }

    static constexpr const char* SIGNER = "keyUsage=digitalSignature";

    /// A certificate of this decade for one of the keys; for a new one without.
    void issue(const std::string& name, const std::string& issuer = "root", const std::string& key = "leaf",
               const std::string& extensions = SIGNER, const std::string& until = "2030",
               const std::string& bits = "1024") {
        Authority::issue({name, issuer, key, extensions, "20200101000000Z", until + "0101000000Z", "sha256", bits});
    }
    /// A certificate and a key of that size; "ec": of another kind. Both are named so.
    void issueSized(const std::string& bits) {
        if (bits == "ec")
            openssl(folder, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec.key"});
        issue(bits, "root", "", SIGNER, "2030", bits);
    }

    /// A private key as a PrivateKeyInfo, or the public one, whatever its size.
    Bytes keyOf(const std::string& name, bool isPublic = false) const {
        openssl(folder, opc::test::plus({"pkey", "-in", name + ".key", "-outform", "DER", "-out", "der"},
                                        isPublic ? Fields{"-pubout"} : Fields{}));
        return opc::test::readFile(folder / "der");
    }
    X509Certificate certificate(const std::string& name) const { return X509Certificate::fromPEM(text(name)); }
    /// Of names with blanks between them.
    X509CertificateChain chain(const std::string& names) const {
        X509CertificateChain found;
        std::istringstream stream(names);
        for (std::string name; stream >> name;)
            found.add(certificate(name));
        return found;
    }
    TrustStore trust(const std::string& name = "root") const {
        TrustStore store;
        store.addCertificate(certificate(name));
        return store;
    }
    PKCS12Certificate bundle(const Fields& arguments) const {
        openssl(folder, opc::test::plus({"pkcs12", "-export", "-out", "bundle", "-passout", "pass:"}, arguments));
        return {opc::test::readFile(folder / "bundle"), ""};
    }
    PKCS12Certificate bundleOf(const std::string& key, const std::string& certificate) const {
        return bundle({"-inkey", key + ".key", "-in", file(certificate), "-certfile", "root.pem"});
    }
};

/// The class and the message of what an action throws.
template <class Action>
std::string outcomeOf(Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        const std::unique_ptr<char, decltype(&std::free)> name(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, nullptr), &std::free);
        const std::string text = name.get();
        return text.substr(text.rfind(':') + 1) + ": " + e.what();
    }
    return "nothing is thrown";
}

} // namespace opc::model::test

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "signatures/StoredSignature.hpp"
#include "support/Authority.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace opc::model::test {

using certificates::PKCS12Certificate;
using certificates::X509Certificate;
using certificates::X509CertificateChain;
using opc::test::openssl;

inline const PartName DOCUMENT(u"/word/document.xml");
inline constexpr auto BY_ID = RelationshipSelectorType::ById, BY_TYPE = RelationshipSelectorType::ByType;

/// Keys and certificates by the openssl command. The key of "leaf" is the fixed one; "root" vouches for all others.
class KeyRing : public opc::test::Authority {
public:
    KeyRing() {
        std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n";
        for (std::size_t i = 0; i < opc::test::FIXED_PRIVATE_KEY.size(); i += 64)
            pem += std::string(opc::test::FIXED_PRIVATE_KEY.substr(i, 64)) + "\n";
        write("leaf.key", pem + "-----END RSA PRIVATE KEY-----\n");
        issue("root", "root", "", CA, "2050");
    }

    static constexpr const char* CA = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign";
    static constexpr const char* SIGNER = "keyUsage=digitalSignature";

    /// A certificate from the first day of a year to that of another, for one of the keys; for a new one without.
    void issue(const std::string& name, const std::string& issuer = "root", const std::string& key = "leaf",
               const std::string& extensions = SIGNER, const std::string& until = "2026",
               const std::string& from = "2020", const std::string& bits = "1024") {
        Authority::issue({name, issuer, key, extensions, from + "0101000000Z", until + "0101000000Z", "sha256", bits});
    }
    /// A certificate and a key of that size; "ec": of another kind. Both are named so.
    void issueSized(const std::string& bits) {
        if (bits == "ec")
            openssl(folder, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec.key"});
        issue(bits, "root", "", SIGNER, "2026", "2020", bits);
    }

    /// A private key as a PrivateKeyInfo, or the public one, whatever its size.
    Bytes keyOf(const std::string& name, bool isPublic = false) const {
        std::vector<std::string> arguments{"pkey", "-in", name + ".key", "-outform", "DER", "-out", "der"};
        if (isPublic)
            arguments.emplace_back("-pubout");
        openssl(folder, arguments);
        return opc::test::readFile(folder / "der");
    }
    X509Certificate certificate(const std::string& name) const { return X509Certificate::fromPEM(text(name)); }
    X509CertificateChain chain(const std::string& name) const {
        return name.empty() ? X509CertificateChain() : X509CertificateChain({certificate(name)});
    }
    TrustStore trust(const std::string& name) const {
        TrustStore store;
        store.addCertificates(chain(name));
        return store;
    }
    PKCS12Certificate bundle(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"pkcs12", "-export", "-out", "bundle", "-passout", "pass:"});
        openssl(folder, arguments);
        return {opc::test::readFile(folder / "bundle"), ""};
    }
    PKCS12Certificate bundleOf(const std::string& key, const std::string& certificate,
                               const std::string& issuer = "root") const {
        return bundle({"-inkey", key + ".key", "-in", file(certificate), "-certfile", file(issuer)});
    }
};

/// Everything is asked of certificates, in the middle of 2025.
inline CertificateValidationOptions allOptions() {
    CertificateValidationOptions options;
    options.setPointInTime(boost::posix_time::time_from_string("2025-06-01 12:00:00"));
    return options;
}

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

using Call = std::function<void(Opened&)>;

inline Call closed(const Call& call) {
    return [=](Opened& opened) {
        opened.package.close();
        call(opened);
    };
}

/// Calls that come to the same end.
struct Refused {
    std::string outcome;
    std::vector<Call> calls;
    OpenMode mode = OpenMode::ReadWrite;
};

/// What is saved after a refused call is what would have been saved without it.
inline void expectRefused(const Bytes& zip, const std::vector<Refused>& rows) {
    const Bytes untouched = changed(zip, [](Opened&) {});
    for (const Refused& row : rows)
        for (std::size_t i = 0; i < row.calls.size(); ++i) {
            Bytes bytes = zip;
            Opened opened(bytes, row.mode);
            EXPECT_EQ(outcomeOf([&] { row.calls[i](opened); }), row.outcome) << "call " << i;
            if (opened.package.isOpen())
                opened.package.close(row.mode == OpenMode::CreateOnly);
            EXPECT_TRUE(bytes == untouched) << row.outcome << ", call " << i << " changed something";
        }
}

} // namespace opc::model::test

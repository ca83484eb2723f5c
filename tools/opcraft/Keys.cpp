// SPDX-License-Identifier: Apache-2.0
#include "opcraft/Keys.hpp"

#include "opcraft/FileInput.hpp"

#include <opc/certificates/PKCS12Certificate.hpp>
#include <opc/crypto/RSAPrivateKey.hpp>

#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

namespace opcraft {

namespace {

using opc::certificates::PKCS12Certificate;
using opc::certificates::X509Certificate;
using opc::certificates::X509CertificateChain;
using opc::crypto::RSAPrivateKey;
using opc::model::DigestMethod;
using opc::model::SignatureMethod;
using opc::model::SignatureParams;

/// The digests for new signatures: not MD5 and SHA-1, which can be forged.
const std::map<std::string, DigestMethod> DIGESTS = {
    {"sha224", DigestMethod::SHA224},
    {"sha256", DigestMethod::SHA256},
    {"sha384", DigestMethod::SHA384},
    {"sha512", DigestMethod::SHA512},
};

/// A password. Its memory is wiped at the end.
class Password {
public:
    Password() = default;
    ~Password();

    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    /// Takes the first line of a file.
    /// @throws Failure naming the file when it cannot be read.
    void readFile(const std::string& file);
    /// Takes the value of an environment variable.
    /// @throws Failure naming the variable when it does not exist.
    void readEnvironment(const std::string& variable);

    const std::string& get() const noexcept { return text_; }

private:
    std::string text_;
};

Password::~Password() {
    ::explicit_bzero(text_.data(), text_.size());
}

void Password::readFile(const std::string& file) {
    const opc::crypto::SecretBytes secret = readSecret(file);
    const std::vector<unsigned char>& bytes = secret.get();
    auto end = std::find(bytes.begin(), bytes.end(), '\n');
    if (end != bytes.begin() && *(end - 1) == '\r')
        --end;
    text_.resize(static_cast<std::size_t>(end - bytes.begin()));
    std::copy(bytes.begin(), end, text_.begin());
}

void Password::readEnvironment(const std::string& variable) {
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr)
        throw Failure(ExitCode::NotProcessed, variable, "", "no environment variable of this name");
    text_ = value;
}

/// A rule on options that need or exclude each other.
struct Rule {
    bool isBroken;
    const char* reason;
};

/// The output may replace the package, but no key or certificate.
void throwIfOverwritten(const std::vector<std::string>& files, const SigningOptions& options) {
    std::error_code ignored; // a file that does not exist is not overwritten
    for (const std::string& file : files)
        if (file != options.file && std::filesystem::equivalent(file, options.output, ignored))
            throw wrongArgument(options.output, "this would overwrite what the signature is made with");
}

void checkUsage(const SigningOptions& options) {
    std::vector<std::string> files = options.trust.files;
    files.insert(files.end(),
                 {options.file, options.key, options.certificate, options.chain, options.bundle, options.passwordFile});
    throwIfSharedInput(files);
    throwIfOverwritten(files, options);
    const bool hasPassword = !options.passwordFile.empty() || !options.passwordVariable.empty();
    const bool hasTrust = options.trust.isTrusting();
    const Rule rules[] = {
        {options.key.empty() && options.bundle.empty(), "--key or --p12 is required"},
        {!options.certificate.empty() && options.key.empty(), "--cert needs --key"},
        {!options.chain.empty() && options.certificate.empty(), "--chain needs --cert"},
        {hasPassword && options.bundle.empty(), "a password is for --p12 only"},
        {hasTrust && options.certificate.empty() && options.bundle.empty(),
         "--trust and --system-trust need a certificate: --cert or --p12"},
    };
    for (const Rule& rule : rules)
        if (rule.isBroken)
            throw Failure(ExitCode::WrongUsage, "", "", rule.reason);
}

/// Calls an action, and names the file in the errors of the library.
template <class Action>
auto withFileName(const std::string& file, Action action) {
    try {
        return action();
    } catch (const opc::Exception& e) {
        throw toFailure(e, file, "");
    }
}

void throwIfEncrypted(const std::vector<unsigned char>& bytes, const std::string& file) {
    constexpr std::string_view marks[] = {"-----BEGIN ENCRYPTED PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED"};
    for (const std::string_view mark : marks)
        if (std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()) != bytes.end())
            throw Failure(ExitCode::NotProcessed, file, "",
                          "the private key is encrypted, which is not supported; 'openssl pkey -in " + file +
                              " -out plain.pem' makes one that is not, and --p12 takes one with a password");
}

} // namespace

const char* const SIGNING_HELP =
    "The key is one for RSA with 1024, 2048 or 4096 bits, not encrypted. Keys and certificates are PEM or\n"
    "DER. Without a certificate the signature carries the bare public key: it shows that nothing was\n"
    "changed, not who signed. The password of a PKCS#12 file is the first line of a file or the value of\n"
    "an environment variable; without either it is empty.\n\n"
    "A certificate has to be valid today and be one for signatures. Whether its issuer is trusted is\n"
    "looked at only when --trust or --system-trust says who is.";

opc::crypto::SecretBytes readSecret(const std::string& file) {
    constexpr std::size_t largest = 1024UL * 1024;
    FileInput input(file);
    // A vector that grows would leave copies in memory.
    std::vector<unsigned char> bytes(largest + 1);
    std::size_t filled = 0;
    while (const std::size_t count = input.read(bytes.data() + filled, bytes.size() - filled))
        filled += count;
    const bool isTooLarge = filled > largest;
    bytes.resize(filled);
    opc::crypto::SecretBytes secret(std::move(bytes));
    if (isTooLarge)
        throw Failure(ExitCode::NotProcessed, file, "", "this is too large for a key, a certificate or a password");
    return secret;
}

void addTrustOptions(CLI::App& command, TrustOptions& options, CLI::Option* other) {
    CLI::Option* trust = addTexts(command, "--trust", options.files, "Trust the certificates in this file, PEM or DER");
    trust->type_name("FILE");
    CLI::Option* system =
        addFlag(command, "--system-trust", options.system, "Trust the certificates that the system trusts");
    if (other != nullptr) {
        trust->excludes(other);
        system->excludes(other);
    }
}

opc::certificates::TrustStore makeTrustStore(const TrustOptions& options) {
    opc::certificates::TrustStore store;
    for (const std::string& file : options.files)
        withFileName(file, [&] { store.addCertificates(X509CertificateChain::fromPEMOrDER(readSecret(file).get())); });
    if (options.system)
        store.addSystemCertificates();
    return store;
}

opc::certificates::CertificateValidationOptions makeValidationOptions(const TrustOptions& options) {
    opc::certificates::CertificateValidationOptions validation;
    validation.setCheckChain(options.isTrusting());
    return validation;
}

void addSigningOptions(CLI::App& command, SigningOptions& options) {
    addChangeOptions(command, options);
    options.consistent = true;
    options.signatures = true;
    CLI::Option* key = command.add_option("--key", options.key, "The private key that signs")->type_name("FILE");
    command.add_option("--cert", options.certificate, "The certificate of the key")->type_name("FILE");
    command.add_option("--chain", options.chain, "Further certificates, up to one that others trust")
        ->type_name("FILE");
    command.add_option("--p12", options.bundle, "A PKCS#12 file with the private key, its certificate and its chain")
        ->type_name("FILE")
        ->excludes(key);
    CLI::Option* passwordFile =
        command.add_option("--password-file", options.passwordFile, "The file whose first line is the password")
            ->type_name("FILE");
    command.add_option("--password-env", options.passwordVariable, "The environment variable that is the password")
        ->type_name("VARIABLE")
        ->excludes(passwordFile);
    addTrustOptions(command, options.trust);
    command.add_option("--digest", options.digest, "sha224, sha256, sha384 or sha512")
        ->type_name("DIGEST")
        ->capture_default_str()
        ->transform(oneOf(DIGESTS, CLI::ignore_case));
}

Signer::Signer(const SigningOptions& options)
    : params_(DigestMethod::SHA256, SignatureMethod::RSA2048), validation_(makeValidationOptions(options.trust)) {
    checkUsage(options);
    trust_ = makeTrustStore(options.trust);
    if (options.bundle.empty())
        readKey(options);
    else
        readBundle(options);
    params_ = SignatureParams(DIGESTS.at(options.digest), params_.getSignatureMethod());
}

void Signer::takeKey(const std::vector<unsigned char>& bytes) {
    const RSAPrivateKey key = RSAPrivateKey::fromPEMOrDER(bytes);
    params_ = SignatureParams(params_.getDigestMethod(), opc::model::toSignatureMethod(key.getKeySize()));
    key_ = key.toDER();
}

void Signer::readKey(const SigningOptions& options) {
    withFileName(options.key, [&] {
        const opc::crypto::SecretBytes bytes = readSecret(options.key);
        throwIfEncrypted(bytes.get(), options.key);
        takeKey(bytes.get());
    });
    if (options.certificate.empty())
        return;
    withFileName(options.certificate,
                 [&] { certificate_ = X509Certificate::fromPEMOrDER(readSecret(options.certificate).get()); });
    if (!options.chain.empty())
        withFileName(options.chain,
                     [&] { chain_ = X509CertificateChain::fromPEMOrDER(readSecret(options.chain).get()); });
    checkCertificate(options.certificate);
}

void Signer::readBundle(const SigningOptions& options) {
    const opc::crypto::SecretBytes bytes = readSecret(options.bundle);
    Password password;
    if (!options.passwordFile.empty())
        password.readFile(options.passwordFile);
    else if (!options.passwordVariable.empty())
        password.readEnvironment(options.passwordVariable);
    withFileName(options.bundle, [&] {
        const PKCS12Certificate bundle(bytes.get(), password.get());
        if (!bundle.hasPrivateKey())
            throw Failure(ExitCode::NotProcessed, options.bundle, "", "it holds no private key");
        if (!bundle.hasCertificate())
            throw Failure(ExitCode::NotProcessed, options.bundle, "", "it holds no certificate of the private key");
        takeKey(bundle.getPrivateKey().get());
        certificate_ = bundle.getCertificate();
        chain_ = bundle.getCertificateChain();
    });
    checkCertificate(options.bundle);
}

void Signer::checkCertificate(const std::string& file) const {
    withFileName(
        file,
        [&] {
            if (certificate_.getPublicKey() != RSAPrivateKey::fromDER(key_.get()).getPublicKey())
                throw Failure(ExitCode::NotProcessed, file, "", "this is not the certificate of the private key");
            const auto results = certificate_.validate(chain_, validation_, trust_);
            if (results.getCertificateChainStatus() != 0)
                throw Failure(ExitCode::NotProcessed, file, "",
                              "the certificate is not good for signing: " + results.getMessage());
        });
}

opc::model::DigitalSignature Signer::sign(opc::model::DigitalSignatureManager& manager,
                                          const opc::model::SigningRequest& request) const {
    if (certificate_.isEmpty())
        return manager.sign(request.parts, request.selectors, key_.get(), params_);
    return manager.sign(request.parts, request.selectors, key_.get(), certificate_, chain_, validation_, params_,
                        trust_);
}

opc::model::DigitalSignature Signer::countersign(opc::model::DigitalSignatureManager& manager) const {
    if (certificate_.isEmpty())
        return manager.countersignAllSignatures(key_.get(), params_);
    return manager.countersignAllSignatures(key_.get(), certificate_, chain_, validation_, params_, trust_);
}

void throwIfSignedByOthers(PackageChange& change) {
    const std::size_t count = change.getSignatures().standard.size();
    if (count != 0)
        throw Failure(ExitCode::NotProcessed, change.getPackage().getName(), "",
                      notCheckedText(count) + "; such a package is not signed ('opcraft unsign --all' removes them)");
}

} // namespace opcraft

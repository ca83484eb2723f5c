// SPDX-License-Identifier: Apache-2.0
#include <opc/core/Exception.hpp>
#include <opc/crypto/CryptoEngine.hpp>
#include <opc/crypto/UnsupportedKeySize.hpp>

#include "support/FixedKey.hpp"
#include "support/OpenSSL.hpp"
#include "support/Throws.hpp"

#include <openssl/err.h>

#include <algorithm>

namespace opc::crypto {
namespace {

using test::Bytes;
using test::readFile;
using test::throws;
using test::throwsSaying;
using test::toBytes;
using test::writeFile;

Bytes decoded(std::string_view base64) {
    return CryptoEngine::decodeBase64(base64);
}

class RSAKeys : public test::WithOpenSSL {};
class Signatures : public test::WithOpenSSL {};

bool isValid(const RSAPublicKey& key, const Bytes& data, const Bytes& signature,
             DigestAlgorithm digest = DigestAlgorithm::SHA256,
             RSAPaddingMode padding = CryptoEngine::getDefaultRSASigningPaddingMode()) {
    RSAVerifier verifier = CryptoEngine::createRSAVerifier(key, digest, padding);
    verifier.update(data);
    return verifier.verify(signature).isSignatureValid();
}

TEST_F(RSAKeys, AreRebuiltFromModulusAndExponent) {
    Bytes modulus = decoded(test::FIXED_MODULUS);
    const RSAPublicKey key = RSAPublicKey::fromModulusAndExponent(modulus, {1, 0, 1});
    EXPECT_EQ(key.getKeySize(), 1024U);
    EXPECT_EQ(key.getModulus(), modulus);
    EXPECT_EQ(key.getExponent(), Bytes({1, 0, 1}));
    modulus.insert(modulus.begin(), 3, 0);
    EXPECT_EQ(RSAPublicKey::fromModulusAndExponent(modulus, {0, 1, 0, 1}), key) << "zeros in front";
    EXPECT_EQ(RSAPublicKey::fromDER(key.toDER()), key);
    EXPECT_EQ(RSAPrivateKey::fromDER(decoded(test::FIXED_PRIVATE_KEY)).getPublicKey(), key);
    EXPECT_NE(RSAPublicKey::fromModulusAndExponent(modulus, {3}), key);
}

TEST_F(RSAKeys, OfTheOpensslCommandAreReadInEachForm) {
    const std::string in = " -in " + key("2048");
    const RSAPrivateKey signing = RSAPrivateKey::fromPEMOrDER(readFile(folder / "2048"));
    EXPECT_EQ(signing.getKeySize(), 2048U);
    const Bytes pkcs8 = made("pkcs8 -topk8 -nocrypt -outform DER" + in);
    EXPECT_EQ(signing.toDER().get(), pkcs8);
    EXPECT_EQ(RSAPrivateKey::fromDER(pkcs8).toDER().get(), pkcs8);
    for (const std::string form : {"-traditional -outform DER", "-traditional"})
        EXPECT_EQ(RSAPrivateKey::fromPEMOrDER(made("rsa " + form + in)).toDER().get(), pkcs8);
    const RSAPublicKey verifying = signing.getPublicKey();
    EXPECT_EQ(verifying.toDER(), made("rsa -pubout -outform DER" + in));
    for (const std::string form :
         {"-pubout", "-RSAPublicKey_out", "-pubout -outform DER", "-RSAPublicKey_out -outform DER"})
        EXPECT_EQ(RSAPublicKey::fromPEMOrDER(made("rsa " + form + in)), verifying);
    EXPECT_EQ(RSAPublicKey::fromModulusAndExponent(verifying.getModulus(), verifying.getExponent()), verifying);
}

TEST_F(RSAKeys, WithNumbersOutsideTheirBoundsAreRefused) {
    const Bytes modulus = decoded(test::FIXED_MODULUS);
    Bytes even = modulus;
    even.back() &= 0xFE;
    Bytes shorter = modulus;
    shorter.front() = 0x7F;
    Bytes longer = modulus;
    longer.insert(longer.begin(), 1);
    const Bytes large(512, 0xFF);
    const Bytes three = {3};
    const char* const size = "An RSA key has to have 1024, 2048 or 4096 bits; this one has ";
    const char* const exponent = "The public exponent of the RSA key is not an odd number of at least 3.";
    const struct {
        Bytes modulus, exponent;
        std::string message;
    } refused[] = {
        {{}, three, std::string(size) + "0."},
        {{0, 0}, three, std::string(size) + "0."},
        {shorter, three, std::string(size) + "1023."},
        {longer, three, std::string(size) + "1025."},
        {Bytes(192, 0xFF), three, std::string(size) + "1536."},
        {Bytes(384, 0xFF), three, std::string(size) + "3072."},
        {Bytes(513, 0xFF), three, std::string(size) + "more."},
        {even, three, "The modulus of the RSA key is even."},
        {modulus, {}, exponent},
        {modulus, {0}, exponent},
        {modulus, {1}, exponent},
        {modulus, {2}, exponent},
        {modulus, {1, 0}, exponent},
        {modulus, modulus, "The public exponent of the RSA key is too long."},
        {modulus, Bytes(513, 0xFF), "The public exponent of the RSA key is too long."},
        {Bytes(256, 0xFF), Bytes(33, 0xFF), "The public exponent of the RSA key is too long."},
        {large, Bytes(9, 0xFF), "The public exponent of the RSA key is too long."},
    };
    for (const auto& row : refused) {
        const auto make = [&] { RSAPublicKey::fromModulusAndExponent(row.modulus, row.exponent); };
        const bool isOfSize = row.message.rfind(size, 0) == 0;
        EXPECT_TRUE(isOfSize ? throws<UnsupportedKeySize>(row.message, make) : throws<Exception>(row.message, make));
    }
    EXPECT_EQ(RSAPublicKey::fromModulusAndExponent(large, Bytes(8, 0xFF)).getKeySize(), 4096U);
    EXPECT_EQ(RSAPublicKey::fromModulusAndExponent(Bytes(256, 0xFF), Bytes(32, 0xFF)).getKeySize(), 2048U);

    // The same holds for keys in DER: sizes, a negative number, and an exponent that the command refuses to make.
    const Bytes odd = readFile(folder / key("1536"));
    const std::string message = std::string(size) + "1536.";
    EXPECT_TRUE(throws<UnsupportedKeySize>(
        message, [&] { RSAPrivateKey::fromPEMOrDER(odd); }));
    EXPECT_TRUE(throws<UnsupportedKeySize>(message,
                                           [&] { RSAPublicKey::fromDER(made("pkey -pubout -outform DER -in 1536")); }));
    Bytes negative = {0x30, 0x81, 0x86, 0x02, 0x81, 0x80};
    negative.insert(negative.end(), modulus.begin(), modulus.end());
    negative.insert(negative.end(), {0x02, 0x01, 0x03});
    EXPECT_TRUE(
        throws<Exception>("The bytes are not an RSA public key in DER.", [&] { RSAPublicKey::fromDER(negative); }));
}

TEST_F(RSAKeys, OfOtherKindsAndWhatIsNoKeyAreRefused) {
    const Bytes ec = made("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256");
    const Bytes pss = made("genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024");
    const std::string in = " -in " + key("1024");
    const char* const noPrivate = "The bytes are not an RSA private key in DER.";
    const char* const otherPrivate = "The key in the PEM file is not an RSA private key.";
    const char* const otherPublic = "The key in the PEM file is not an RSA public key.";
    const char* const encrypted = "The private key in the PEM file is encrypted.";
    const std::pair<Bytes, const char*> keys[] = {
        {ec, otherPrivate},
        {pss, otherPrivate},
        {made("pkcs8 -topk8 -passout pass:x -outform DER" + in), noPrivate},
        {made("pkey -aes128 -passout pass:x" + in), encrypted},
        {made("rsa -traditional -aes128 -passout pass:x" + in), encrypted},
        {made("pkey -pubout" + in), "The PEM file holds no RSA private key."},
        {toBytes("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"), otherPrivate},
        {{}, noPrivate},
        {toBytes("key"), noPrivate},
    };
    for (const auto& [bytes, message] : keys)
        EXPECT_TRUE(throws<Exception>(message, [&bytes = bytes] { RSAPrivateKey::fromPEMOrDER(bytes); }));
    for (const Bytes& other : {ec, pss}) {
        writeFile(folder / "other", other);
        EXPECT_TRUE(
            throws<Exception>(otherPublic, [&] { RSAPublicKey::fromPEMOrDER(made("pkey -pubout -in other")); }));
    }
    EXPECT_TRUE(throws<Exception>(
        "The PEM file holds no public key.", [&] { RSAPublicKey::fromPEMOrDER(readFile(folder / "1024")); }));
    EXPECT_TRUE(throwsSaying<Exception>("The PEM file is malformed", [] {
        RSAPublicKey::fromPEMOrDER(toBytes("-----BEGIN PUBLIC KEY-----\nAAAA\n"));
    }));
}

TEST_F(RSAKeys, ThatAreCutExtendedOrDamagedThrowAndNothingElse) {
    const Bytes pkcs1 = decoded(test::FIXED_PRIVATE_KEY);
    const RSAPrivateKey whole = RSAPrivateKey::fromDER(pkcs1);
    const Bytes publicInfo = whole.getPublicKey().toDER();
    const std::size_t start = publicInfo.size() - decoded(test::FIXED_MODULUS).size() - 12;
    const Bytes publicPkcs1(publicInfo.begin() + static_cast<std::ptrdiff_t>(start), publicInfo.end());
    ASSERT_EQ(RSAPublicKey::fromDER(publicPkcs1), whole.getPublicKey());
    for (const Bytes& key : {pkcs1, whole.toDER().get()})
        test::readDamaged(key, [](const Bytes& bytes) { RSAPrivateKey::fromDER(bytes); });
    for (const Bytes& key : {publicInfo, publicPkcs1})
        test::readDamaged(key, [](const Bytes& bytes) { RSAPublicKey::fromDER(bytes); });
    for (const Bytes& key : {pkcs1, whole.toDER().get()})
        EXPECT_THROW(RSAPublicKey::fromDER(key), Exception);
    for (const Bytes& key : {publicInfo, publicPkcs1})
        EXPECT_THROW(RSAPrivateKey::fromDER(key), Exception);
}

TEST_F(Signatures, FixedOneIsMadeAndHolds) {
    const RSAPrivateKey key = RSAPrivateKey::fromDER(decoded(test::FIXED_PRIVATE_KEY));
    RSASigner signer = CryptoEngine::createRSASigner(key, DigestAlgorithm::SHA256);
    signer.update(toBytes("abc"));
    EXPECT_EQ(signer.sign(), decoded(test::FIXED_SIGNATURE));
    signer.update(toBytes("a"));
    RSASigner moved = std::move(signer);
    moved.update(toBytes("bc"));
    EXPECT_EQ(moved.sign(), decoded(test::FIXED_SIGNATURE)) << "in blocks, by a signer that was used and moved";
    EXPECT_TRUE(isValid(key.getPublicKey(), toBytes("abc"), decoded(test::FIXED_SIGNATURE)));
}

TEST_F(Signatures, OtherThanTheRightOneDoNotHold) {
    const RSAPublicKey key = RSAPublicKey::fromModulusAndExponent(decoded(test::FIXED_MODULUS), {1, 0, 1});
    const Bytes good = decoded(test::FIXED_SIGNATURE);
    RSAVerifier verifier = CryptoEngine::createRSAVerifier(key, DigestAlgorithm::SHA256);
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0x10;
        verifier.update(toBytes("abc"));
        ASSERT_FALSE(verifier.verify(bad).isSignatureValid()) << i;
    }
    Bytes longer = good;
    longer.push_back(0);
    Bytes padded = good;
    padded.insert(padded.begin(), 0);
    const Bytes shorter(good.begin(), good.end() - 1);
    for (const Bytes& bad : {longer, padded, shorter, Bytes(), Bytes(128, 0), Bytes(128, 0xFF), key.getModulus()})
        EXPECT_FALSE(isValid(key, toBytes("abc"), bad));
    EXPECT_FALSE(isValid(key, toBytes("abd"), good)) << "other data";
    EXPECT_FALSE(isValid(key, toBytes("abc"), good, DigestAlgorithm::SHA1)) << "another digest";
    EXPECT_FALSE(isValid(key, toBytes("abc"), good, DigestAlgorithm::SHA256, RSAPaddingMode::PSS)) << "another padding";
    EXPECT_FALSE(isValid(RSAPublicKey::fromModulusAndExponent(key.getModulus(), {3}), toBytes("abc"), good));
    verifier.update(toBytes("abc"));
    EXPECT_TRUE(verifier.verify(good).isSignatureValid()) << "after all the others";
}

TEST_F(Signatures, HoldHereAndInTheOpensslCommandForEachSizeDigestAndPadding) {
    const std::string digests[] = {"md5", "sha1", "sha224", "sha256", "sha384", "sha512"};
    const Bytes data = CryptoEngine::generateRandomBytes(100000);
    writeFile(folder / "data", data);
    for (const std::string bits : {"1024", "2048", "4096"}) {
        const RSAPrivateKey signing = RSAPrivateKey::fromPEMOrDER(readFile(folder / key(bits)));
        const RSAPublicKey verifying = signing.getPublicKey();
        writeFile(folder / "public", made("pkey -pubout -in " + bits));
        for (int i = 0; i < 12; ++i) {
            const auto digest = static_cast<DigestAlgorithm>(i / 2);
            const RSAPaddingMode padding = i % 2 == 0 ? RSAPaddingMode::PKCS1 : RSAPaddingMode::PSS;
            if (bits == "1024" && digest == DigestAlgorithm::SHA512 && padding == RSAPaddingMode::PSS)
                continue; // too short for it
            const std::string command = "dgst -" + digests[i / 2] + " -sigopt rsa_padding_mode:" +
                                        (i % 2 == 0 ? "pkcs1" : "pss -sigopt rsa_pss_saltlen:digest");
            EXPECT_TRUE(isValid(verifying, data, made(command + " -sign " + bits + " data"), digest, padding))
                << bits << command;
            RSASigner signer = CryptoEngine::createRSASigner(signing, digest, padding);
            signer.update(data);
            writeFile(folder / "ours", signer.sign());
            EXPECT_EQ(made(command + " -verify public -signature ours data"), toBytes("Verified OK\n"))
                << bits << command;
        }
    }
}

TEST_F(Signatures, ThatCannotBeMadeThrow) {
    const RSAPrivateKey key = RSAPrivateKey::fromDER(decoded(test::FIXED_PRIVATE_KEY));
    RSASigner signer = CryptoEngine::createRSASigner(key, DigestAlgorithm::SHA512, RSAPaddingMode::PSS);
    EXPECT_TRUE(throwsSaying<Exception>(
        "The private key cannot sign", [&] { signer.sign(); }))
        << "too short";
    EXPECT_TRUE(throws<Exception>(
        "Unknown padding mode.",
        [&] { CryptoEngine::createRSASigner(key, DigestAlgorithm::SHA256, static_cast<RSAPaddingMode>(2)); }));
    EXPECT_TRUE(throws<Exception>("Unknown digest algorithm.", [&] {
        CryptoEngine::createRSAVerifier(key.getPublicKey(), static_cast<DigestAlgorithm>(-1));
    }));
}

TEST(ErrorQueue, KeepsWhatItHeldBefore) {
    ERR_clear_error();
    ERR_raise(ERR_LIB_USER, 7);
    const RSAPublicKey key = RSAPublicKey::fromModulusAndExponent(decoded(test::FIXED_MODULUS), {1, 0, 1});
    EXPECT_FALSE(isValid(key, toBytes("abc"), Bytes(128, 1)));
    EXPECT_TRUE(throws<Exception>("The bytes are not an RSA private key in DER.", [] {
        RSAPrivateKey::fromDER(toBytes("no key"));
    })) << "an error of somebody else is not taken for one of this call";
    EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), 7);
    EXPECT_EQ(ERR_get_error(), 0U);
}

TEST(SecretBytes, AreGoneAfterAMoveAndAWipe) {
    SecretBytes secret(toBytes("secret"));
    SecretBytes other = std::move(secret);
    EXPECT_EQ(other.get(), toBytes("secret"));
    EXPECT_TRUE(secret.get().empty()); // NOLINT(bugprone-use-after-move): that is what is tested
    Bytes bytes = toBytes("secret");
    const unsigned char* const memory = bytes.data();
    const std::size_t size = bytes.size();
    bytes.reserve(size);
    wipe(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_GE(bytes.capacity(), size);
    bytes.resize(1); // the memory is still the vector's
    EXPECT_EQ(bytes.data(), memory);
    EXPECT_TRUE(std::all_of(memory + 1, memory + size, [](unsigned char byte) { return byte == 0; }));
}

} // namespace
} // namespace opc::crypto

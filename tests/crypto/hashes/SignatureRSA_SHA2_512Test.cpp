/*
 * Checks RSA-PSS signatures with SHA-512 in two ways. The first tests use the class alone: which
 * keys its constructor takes, what Verify refuses, and how Sign fails without a private key. The
 * fixture then exchanges signatures with the openssl command line tool through files, which shows
 * that the padding settings agree with another implementation and not merely with themselves. Most
 * tests use the shared RSA key pair, since making one is slow.
 */
#include "crypto/hashes/SignatureRSA_SHA2_512.h"

#include <gtest/gtest.h>

#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <functional>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klencrypt::CryptoException;
using klencrypt::SignatureRSA_SHA2_512;

// An RSA public key under the key type of the stored-data master key (5).
class MasterTypeKey : public klencrypt::CryptoKeyRSA
{
public:
    // By its C++ class this is an RSA key and only the stored type differs, so a check by class
    // alone would let it through.
    MasterTypeKey() : CryptoKeyRSA(klencrypt::KeyTypeStoredDataMaster, true) {}
};

TEST(SignatureRSA_SHA2_512Test, RefusesKeysThatAreNotRsaKeyPairsOrPublicKeys)
{
    const std::vector<std::pair<const char*, std::shared_ptr<klencrypt::CryptoKey>>> cases = {
        {"no key", nullptr},
        {"AES key", std::make_shared<klencrypt::CryptoKeyAES>(false)},
        {"MAC key", std::make_shared<klencrypt::CryptoKeyMAC>(klhelper::ByteArray(16))},
        {"master key type", std::make_shared<MasterTypeKey>()},
    };
    // All four end in the same reason and text, whether the key is missing, of another class, or
    // an RSA object with another type.
    for (const auto& [name, key] : cases)
    {
        try
        {
            SignatureRSA_SHA2_512 signature(key);
            ADD_FAILURE() << name << " was accepted";
        }
        catch (const CryptoException& error)
        {
            EXPECT_EQ(klencrypt::CryptoReasonBadKey, error.GetDetail()) << name;
            EXPECT_STREQ("SignatureRSA::SignatureRSA: Non RSA Key in RSA Crypto", error.what())
                << name;
        }
    }
}

TEST(SignatureRSA_SHA2_512Test, SignaturesVerifyOnlyForTheirMessageAndKey)
{
    const auto key = kltest::SharedRsaKeyPair();
    const SignatureRSA_SHA2_512 signer(key);
    const auto message = kltest::ToTuple(std::string("certificate bytes"));

    const auto first = signer.Sign(message);
    const auto second = signer.Sign(message);
    // A signature is as long as the RSA modulus, so 256 bytes means a 2048-bit key.
    EXPECT_EQ(256u, first.Length());
    EXPECT_FALSE(first.ContentEquals(second)) << "the salt makes every signature new";
    EXPECT_TRUE(signer.Verify(message, first));
    EXPECT_TRUE(signer.Verify(message, second));

    // The public part alone verifies.
    const SignatureRSA_SHA2_512 verifier(
        std::make_shared<klencrypt::CryptoKeyRSA>(key->ExportEncryptionKey()));
    EXPECT_TRUE(verifier.Verify(message, first));

    EXPECT_FALSE(verifier.Verify(kltest::ToTuple(std::string("certificate bytez")), first));
    auto tampered = kltest::ToBytes(first);
    tampered[100] ^= 0x01;
    EXPECT_FALSE(verifier.Verify(message, kltest::ToTuple(tampered)));
    // A signature of the wrong length, 255 bytes here and none below, makes Verify return false;
    // it does not throw.
    const auto truncated = kltest::Bytes(tampered.begin(), tampered.end() - 1);
    EXPECT_FALSE(verifier.Verify(message, kltest::ToTuple(truncated)));
    EXPECT_FALSE(verifier.Verify(message, klhelper::ByteArrayTuple()));

    // Built from a separately made key, so the signature is intact but belongs to someone else.
    const SignatureRSA_SHA2_512 otherKey(std::make_shared<klencrypt::CryptoKeyRSA>(false));
    EXPECT_FALSE(otherKey.Verify(message, first));
}

TEST(SignatureRSA_SHA2_512Test, EmptyMessageIsSignedLikeAnyOther)
{
    const SignatureRSA_SHA2_512 signer(kltest::SharedRsaKeyPair());
    const auto signature = signer.Sign(klhelper::ByteArrayTuple());
    EXPECT_EQ(256u, signature.Length());
    EXPECT_TRUE(signer.Verify(klhelper::ByteArrayTuple(), signature));
    // One zero byte is a different message from no bytes at all.
    EXPECT_FALSE(signer.Verify(kltest::ToTuple(kltest::Bytes{0}), signature));
}

TEST(SignatureRSA_SHA2_512Test, SigningWithAPublicKeyFails)
{
    // A public key is enough to construct the object, because verifying needs no more; the missing
    // private part shows only when Sign is called.
    const SignatureRSA_SHA2_512 signer(std::make_shared<klencrypt::CryptoKeyRSA>(
        kltest::SharedRsaKeyPair()->ExportEncryptionKey()));
    try
    {
        signer.Sign(kltest::ToTuple(std::string("x")));
        ADD_FAILURE() << "signed without private key";
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(klencrypt::CryptoReasonSigningFailed, error.GetDetail());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. What follows the opening quote is left open.
        EXPECT_EQ(0, std::string(error.what()).rfind("SignatureRSA_SHA2_512: Signing error: \"", 0))
            << error.what();
    }
}

// Cross-checks against openssl: its RSASSA-PSS (SHA-512, MGF1-SHA-512,
// 64-byte salt) must accept our signatures, and ours must accept its.
class SignatureOpensslTest : public ::testing::Test
{
protected:
    // Prepares the files both directions share: the two halves of the key in DER form, the message
    // and its digest. If the skip or a fatal failure happens here, the test body does not run.
    void SetUp() override
    {
        if (!kltest::ToolAvailable("openssl"))
        {
            GTEST_SKIP() << "openssl is not installed: skipping the PSS cross-check against it";
        }
        const auto key = kltest::SharedRsaKeyPair();
        WriteDer(m_dir.File("public.der"),
                 [&](CryptoPP::BufferedTransformation& out)
                 {
                     CryptoPP::RSA::PublicKey(*key->GetPublicKey())
                         .DEREncode(out);  // SubjectPublicKeyInfo
                 });
        WriteDer(m_dir.File("private.der"),
                 [&](CryptoPP::BufferedTransformation& out)
                 {
                     CryptoPP::RSA::PrivateKey(*key->GetPrivateKey()).DEREncode(out);  // PKCS #8
                 });
        kltest::WriteFile(m_dir.File("message"), m_message);
        // The openssl command used below, pkeyutl, works on a finished digest, while Sign and
        // Verify take the message itself. The hash is therefore made here once, after the message
        // file is written, and -binary gives the 64 raw bytes instead of hex text.
        ASSERT_EQ(0, kltest::RunProcess({"openssl", "dgst", "-sha512", "-binary", "-out",
                                         m_dir.File("digest"), m_dir.File("message")})
                         .exitStatus);
    }

    // Lets the given function encode into a queue that grows as needed, since the encoded size is
    // not known beforehand, then copies all of it into one file.
    static void WriteDer(const std::string& path,
                         const std::function<void(CryptoPP::BufferedTransformation&)>& encode)
    {
        CryptoPP::ByteQueue queue;
        encode(queue);
        kltest::Bytes bytes(queue.MaxRetrievable());
        queue.Get(bytes.data(), bytes.size());
        kltest::WriteFile(path, bytes);
    }

    // Shared by signing and verifying so that both use the same settings. The padding mode comes
    // first because openssl takes the salt length and the MGF1 hash only once PSS is chosen. The
    // salt of 64 bytes equals the SHA-512 digest length, and a different length on either side
    // would make verification fail.
    std::vector<std::string> PssOptions() const
    {
        return {"-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:64",
                "-pkeyopt", "rsa_mgf1_md:sha512",   "-pkeyopt", "digest:sha512"};
    }

    // Returns the exit status of openssl, 0 when it accepts the signature. Each call overwrites
    // the signature file; key and digest come from SetUp.
    int OpensslVerify(const kltest::Bytes& signature)
    {
        kltest::WriteFile(m_dir.File("signature"), signature);
        std::vector<std::string> argv = {"openssl",  "pkeyutl",
                                         "-verify",  "-pubin",
                                         "-keyform", "DER",
                                         "-inkey",   m_dir.File("public.der"),
                                         "-in",      m_dir.File("digest"),
                                         "-sigfile", m_dir.File("signature")};
        const auto options = PssOptions();
        argv.insert(argv.end(), options.begin(), options.end());
        return kltest::RunProcess(argv).exitStatus;
    }

    // Each test runs on its own fixture object, so it gets its own directory and files.
    kltest::TempDir m_dir;
    // 18 bytes that begin with a zero and include a line feed, so treating the message as text
    // anywhere on the way would change it.
    const kltest::Bytes m_message = kltest::FromHex("00112233445566778899aabbccddeeff0a0b");
};

TEST_F(SignatureOpensslTest, OpensslAcceptsOurSignatures)
{
    const SignatureRSA_SHA2_512 signer(kltest::SharedRsaKeyPair());
    auto signature = kltest::ToBytes(signer.Sign(kltest::ToTuple(m_message)));
    EXPECT_EQ(0, OpensslVerify(signature));
    // Flips the highest bit of the signature value. The accepted run just before shows that the
    // command line itself works, so the nonzero status can be put down to the change.
    signature[0] ^= 0x80;
    EXPECT_NE(0, OpensslVerify(signature)) << "openssl accepted a tampered signature";
}

TEST_F(SignatureOpensslTest, OpensslSignaturesVerifyHere)
{
    // Signs the digest file with the private key; the padding options are appended below, as in
    // OpensslVerify.
    std::vector<std::string> argv = {"openssl",
                                     "pkeyutl",
                                     "-sign",
                                     "-keyform",
                                     "DER",
                                     "-inkey",
                                     m_dir.File("private.der"),
                                     "-in",
                                     m_dir.File("digest"),
                                     "-out",
                                     m_dir.File("openssl.sig")};
    const auto options = PssOptions();
    argv.insert(argv.end(), options.begin(), options.end());
    // Stops here on failure, since the signature file read next would not be usable.
    ASSERT_EQ(0, kltest::RunProcess(argv).exitStatus);
    const auto signature = kltest::ToTuple(kltest::ReadFile(m_dir.File("openssl.sig")));
    ASSERT_EQ(256u, signature.Length());

    const SignatureRSA_SHA2_512 verifier(kltest::SharedRsaKeyPair());
    EXPECT_TRUE(verifier.Verify(kltest::ToTuple(m_message), signature));
    auto otherMessage = m_message;
    // Changes the last byte from 0x0b to 0x0a, so the signature from openssl no longer fits the
    // message.
    otherMessage.back() ^= 0x01;
    EXPECT_FALSE(verifier.Verify(kltest::ToTuple(otherMessage), signature));
}

}  // namespace

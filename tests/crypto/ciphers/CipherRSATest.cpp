/*
 * Checks CipherRSA on chosen message sizes, bad ciphertext and unsuitable keys, then against the
 * openssl command line. A public-only key taken from the shared key pair encrypts, and the full
 * pair decrypts. ExpectError turns a failed decryption into checks of the message start and reason
 * code. The openssl test writes both key halves to a temporary directory and passes data in both
 * directions.
 */
#include "crypto/ciphers/CipherRSA.h"

#include <gtest/gtest.h>

#include <cryptopp/files.h>
#include <cryptopp/rsa.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;
using kltest::ToBytes;
using kltest::ToTuple;
using namespace klencrypt;

// Must give equal bytes for equal lengths: the openssl test calls it twice with 214 and compares
// the results.
Bytes RsaPattern(std::size_t length)
{
    return kltest::PatternBytes(length, 7, 3);
}

std::shared_ptr<CryptoKeyRSA> PublicOnly()
{
    return std::make_shared<CryptoKeyRSA>(kltest::SharedRsaKeyPair()->ExportEncryptionKey());
}

// Compares just the start of the text, because strings such as `invalid` stop at the quote where
// the detail begins. An exception of another type escapes and fails the test.
void ExpectError(const CipherRSA& cipher, const Bytes& message, const std::string& start,
                 int reason)
{
    try
    {
        cipher.Decrypt(ToTuple(message));
        ADD_FAILURE() << "no exception, expected: " << start;
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(std::string(error.what()).substr(0, start.size()), start);
        EXPECT_EQ(error.GetDetail(), reason);
    }
}

TEST(CipherRSATest, PlaintextIsCutIntoOaepBlocks)
{
    const CipherRSA encryptor(PublicOnly());
    const CipherRSA decryptor(kltest::SharedRsaKeyPair());
    // A 256-byte block carries at most 214 plaintext bytes, as OAEP with SHA-1 takes 2 * 20 + 2 =
    // 42. So 215 bytes need two blocks (512) and 1000 need five (4 * 214 = 856 is too few), giving
    // 1280.
    for (const auto& [n, expected] : std::vector<std::pair<std::size_t, std::uint32_t>>{
             {1, 256}, {214, 256}, {215, 512}, {428, 512}, {1000, 1280}})
    {
        SCOPED_TRACE(n);
        const Bytes plaintext = RsaPattern(n);
        const klhelper::ByteArrayTuple message = encryptor.Encrypt(ToTuple(plaintext));
        EXPECT_EQ(message.Length(), expected);
        EXPECT_EQ(ToBytes(decryptor.Decrypt(message)), plaintext);
    }
    EXPECT_TRUE(encryptor.Encrypt(klhelper::ByteArrayTuple()).Empty());
    EXPECT_TRUE(decryptor.Decrypt(klhelper::ByteArrayTuple()).Empty());
}

TEST(CipherRSATest, DecryptionFailures)
{
    const CipherRSA publicCipher(PublicOnly());
    // The key is checked even for an empty message, which the full pair would answer with an empty
    // result.
    ExpectError(publicCipher, Bytes(), "StoredDataCipherRSA: key is not decryption key!",
                CryptoReasonBadKey);
    ExpectError(publicCipher, Bytes(256), "StoredDataCipherRSA: key is not decryption key!",
                CryptoReasonBadKey);

    const CipherRSA cipher(kltest::SharedRsaKeyPair());
    const Bytes message = ToBytes(cipher.Encrypt(ToTuple(RsaPattern(300))));
    const std::string invalid = "StoredDataCipherRSA: Invalid Ciphertext, error: \"";
    // 300 plaintext bytes make 512. A cut at 255 leaves less than one block; the 511 below hold a
    // whole block and an incomplete one.
    ExpectError(cipher, Bytes(message.begin(), message.begin() + 255), invalid,
                CryptoReasonBadInput);
    ExpectError(cipher, Bytes(message.begin(), message.end() - 1), invalid, CryptoReasonBadInput);
    Bytes damaged = message;
    // Byte 300 lies in the second block (256 to 511), so the first block is still good and the
    // call must fail all the same.
    damaged[300] ^= 0x40;
    ExpectError(cipher, damaged, invalid, CryptoReasonBadInput);
    const CipherRSA otherKey(std::make_shared<CryptoKeyRSA>(false));
    ExpectError(otherKey, message, invalid, CryptoReasonBadInput);
}

TEST(CipherRSATest, OnlyRsaKeysAreAccepted)
{
    try
    {
        CipherRSA cipher(std::make_shared<CryptoKeyAES>(false));
        ADD_FAILURE() << "AES key accepted";
    }
    catch (const CryptoException& error)
    {
        EXPECT_STREQ(error.what(), "StoredDataCipherRSA: Non RSA key in RSA crypto");
        EXPECT_EQ(error.GetDetail(), CryptoReasonWrongKind);
    }
}

// RSAES-OAEP with SHA-1 and MGF1-SHA-1 as openssl implements it, both ways.
TEST(CipherRSATest, InteroperatesWithOpensslPkeyutl)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed; RSA-OAEP cross-check skipped";
    }
    const auto key = kltest::SharedRsaKeyPair();
    kltest::TempDir dir;
    {
        // The inner scope destroys both sinks, which flushes and closes the files before openssl
        // reads them.
        CryptoPP::FileSink privateFile(dir.File("key.der").c_str());
        key->GetPrivateKey()->DEREncode(privateFile);
        CryptoPP::FileSink publicFile(dir.File("pub.der").c_str());
        key->GetPublicKey()->DEREncode(publicFile);
    }
    // openssl pkeyutl with OAEP padding over SHA-1 and MGF1-SHA-1.
    auto pkeyutl = [](std::vector<std::string> args)
    {
        args.insert(args.begin(), "pkeyutl");
        for (const char* option : {"rsa_padding_mode:oaep", "rsa_oaep_md:sha1", "rsa_mgf1_md:sha1"})
        {
            args.push_back("-pkeyopt");
            args.push_back(option);
        }
        return kltest::RunOpenSsl(args, kltest::ErrorOutput::Capture);
    };
    const CipherRSA cipher(key);

    const Bytes plaintext = RsaPattern(300);
    const Bytes message = ToBytes(cipher.Encrypt(ToTuple(plaintext)));
    ASSERT_EQ(message.size(), 512u);
    Bytes recovered;
    for (std::size_t block = 0; block < 2; ++block)
    {
        // pkeyutl handles one RSA block per run, so the message is cut up and the pieces (214 and
        // 86 bytes) are joined in order.
        kltest::WriteFile(dir.File("block"), Bytes(message.begin() + block * 256,
                                                   message.begin() + (block + 1) * 256));
        const kltest::ProcessResult run =
            pkeyutl({"-decrypt", "-keyform", "DER", "-inkey", dir.File("key.der"), "-in",
                     dir.File("block"), "-out", dir.File("plain")});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const Bytes piece = kltest::ReadFile(dir.File("plain"));
        recovered.insert(recovered.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(recovered, plaintext);

    // 214 bytes is the most one block holds, so a single pkeyutl run makes a complete message for
    // Decrypt.
    kltest::WriteFile(dir.File("in"), RsaPattern(214));
    const kltest::ProcessResult run =
        pkeyutl({"-encrypt", "-pubin", "-keyform", "DER", "-inkey", dir.File("pub.der"), "-in",
                 dir.File("in"), "-out", dir.File("out")});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(ToBytes(cipher.Decrypt(ToTuple(kltest::ReadFile(dir.File("out"))))), RsaPattern(214));
}

}  // namespace

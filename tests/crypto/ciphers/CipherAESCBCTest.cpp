#include "crypto/ciphers/CipherAESCBC.h"

#include <gtest/gtest.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;
using kltest::RandomBytes;
using kltest::ToBytes;
using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

void ExpectDecryptError(const CipherAESCBC& cipher, const Bytes& message, const std::string& start)
{
    try
    {
        cipher.Decrypt(ToTuple(message));
        ADD_FAILURE() << "no exception for " << message.size() << " bytes";
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(std::string(error.what()).substr(0, start.size()), start);
        EXPECT_EQ(error.GetDetail(), CryptoReasonBadInput);
    }
}

TEST(CipherAESCBCTest, MessageSizesAndRoundTrips)
{
    const CipherAESCBC cipher(std::make_shared<CryptoKeyAES>(false));
    for (const std::size_t n : {1, 15, 16, 17, 1000})
    {
        SCOPED_TRACE(n);
        const Bytes plaintext = RandomBytes(n);
        const klhelper::ByteArrayTuple message = cipher.Encrypt(ToTuple(plaintext));
        EXPECT_EQ(message.Length(), 16 + 16 * (n / 16 + 1));
        EXPECT_EQ(ToBytes(cipher.Decrypt(message)), plaintext);
        const klhelper::ByteArrayTuple again = cipher.Encrypt(ToTuple(plaintext));
        EXPECT_NE(ToHex(message.Data(), 16), ToHex(again.Data(), 16));
    }
    EXPECT_TRUE(cipher.Encrypt(klhelper::ByteArrayTuple()).Empty());
    EXPECT_TRUE(cipher.Decrypt(klhelper::ByteArrayTuple()).Empty());
}

TEST(CipherAESCBCTest, BadMessagesFailWithReasonTwo)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    const CipherAESCBC cipher(key);
    ExpectDecryptError(cipher, Bytes(16),
                       "StoredDataCipherAES: Invalid Ciphertext, ciphertext too short");
    ExpectDecryptError(cipher, Bytes(31),
                       "StoredDataCipherAES: Invalid Ciphertext, ciphertext too short");
    ExpectDecryptError(
        cipher, Bytes(33),
        "StoredDataCipherAES: Invalid Ciphertext length, not multiple of blocksize : 33");

    const Bytes message = ToBytes(cipher.Encrypt(ToTuple(std::string("sixteen bytes!!!"))));
    Bytes truncated(message.begin(), message.end() - 16);
    // Dropping the padding block leaves a last block that ends in a plaintext byte.
    ExpectDecryptError(cipher, truncated, "StoredDataCipherAES: Invalid Ciphertext, error: \"");

    // Another key: the padding check fails (the chance of a valid padding by
    // accident is about 1/256 per try, so several keys are tried).
    int failures = 0;
    for (int i = 0; i < 8; ++i)
    {
        try
        {
            CipherAESCBC(std::make_shared<CryptoKeyAES>(false)).Decrypt(ToTuple(message));
        }
        catch (const CryptoException& error)
        {
            EXPECT_EQ(error.GetDetail(), CryptoReasonBadInput);
            ++failures;
        }
    }
    EXPECT_GE(failures, 6);
}

TEST(CipherAESCBCTest, PaddingBytesOfZeroOrAbove16AreRejected)
{
    const Bytes key = RandomBytes(16);
    const CipherAESCBC cipher(std::make_shared<CryptoKeyAES>(false));
    for (const std::uint8_t last : {0x00, 0x11, 0xff})
    {
        // Encrypt a block without padding (raw CBC via the message of a
        // 16-byte plaintext: its first block is the chosen block).
        Bytes block(16, 0x10);
        block[15] = last;
        const Bytes message = ToBytes(cipher.EncryptWithKey(ToTuple(block), ToTuple(key)));
        const Bytes firstBlockOnly(message.begin(), message.begin() + 32);
        try
        {
            cipher.DecryptWithKey(ToTuple(firstBlockOnly), ToTuple(key));
            ADD_FAILURE() << "padding byte " << int(last) << " accepted";
        }
        catch (const CryptoException& error)
        {
            EXPECT_EQ(std::string(error.what())
                          .rfind("StoredDataCipherAES: Invalid Ciphertext, error: \"", 0),
                      0u);
        }
    }
}

TEST(CipherAESCBCTest, OnlyAesKeysAreAccepted)
{
    try
    {
        CipherAESCBC cipher(std::make_shared<CryptoKeyMAC>(klhelper::ByteArray(16u)));
        ADD_FAILURE() << "MAC key accepted";
    }
    catch (const CryptoException& error)
    {
        EXPECT_STREQ(error.what(), "StoredDataCipherAES: Non AES key in AES crypto");
        EXPECT_EQ(error.GetDetail(), CryptoReasonWrongKind);
    }
}

// What the cipher writes, openssl reads, and the other way round.
TEST(CipherAESCBCTest, InteroperatesWithOpensslEnc)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed; AES-CBC cross-check skipped";
    }
    const CipherAESCBC cipher(std::make_shared<CryptoKeyAES>(false));
    kltest::TempDir dir;
    for (const std::size_t keyLength : {16, 24, 32})
    {
        for (const std::size_t n : {1, 16, 100})
        {
            SCOPED_TRACE("key " + std::to_string(keyLength) + ", " + std::to_string(n) + " bytes");
            const Bytes key = RandomBytes(keyLength);
            const Bytes plaintext = RandomBytes(n);
            const std::string algorithm = "-aes-" + std::to_string(keyLength * 8) + "-cbc";
            const Bytes message = ToBytes(cipher.EncryptWithKey(ToTuple(plaintext), ToTuple(key)));
            kltest::WriteFile(dir.File("ct"), Bytes(message.begin() + 16, message.end()));
            const kltest::ProcessResult decrypt = kltest::RunOpenSsl(
                {"enc", "-d", algorithm, "-K", ToHex(key.data(), key.size()), "-iv",
                 ToHex(message.data(), 16), "-in", dir.File("ct"), "-out", dir.File("pt")},
                kltest::ErrorOutput::Capture);
            ASSERT_EQ(decrypt.exitStatus, 0) << decrypt.output;
            EXPECT_EQ(kltest::ReadFile(dir.File("pt")), plaintext);

            const Bytes iv = RandomBytes(16);
            kltest::WriteFile(dir.File("in"), plaintext);
            const kltest::ProcessResult encrypt = kltest::RunOpenSsl(
                {"enc", "-e", algorithm, "-K", ToHex(key.data(), key.size()), "-iv",
                 ToHex(iv.data(), iv.size()), "-in", dir.File("in"), "-out", dir.File("out")},
                kltest::ErrorOutput::Capture);
            ASSERT_EQ(encrypt.exitStatus, 0) << encrypt.output;
            Bytes theirs = iv;
            const Bytes body = kltest::ReadFile(dir.File("out"));
            theirs.insert(theirs.end(), body.begin(), body.end());
            EXPECT_EQ(ToBytes(cipher.DecryptWithKey(ToTuple(theirs), ToTuple(key))), plaintext);
        }
    }
}

}  // namespace

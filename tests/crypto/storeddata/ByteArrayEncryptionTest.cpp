#include "crypto/storeddata/ByteArrayEncryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/ciphers/AesCbc.h"
#include "crypto/errors/CryptoExceptions.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

ByteArrayTuple PatternTuple(std::uint32_t length)
{
    return kltest::ToTuple(kltest::PatternBytes(length, 11, 3));
}

ByteArrayTuple Key(std::uint32_t length)
{
    ByteArrayTuple key = PatternTuple(length);
    key.Data()[0] ^= 0x5A;
    return key;
}

void ExpectEncryptionError(const ByteArrayTuple& ciphertext, const ByteArrayTuple& key,
                           const std::string& messageStart)
{
    try
    {
        DecryptByteArrayWithPadding(ciphertext, key);
        ADD_FAILURE() << "no exception for " << ciphertext.length << " bytes";
    }
    catch (const CEncryptionError& error)
    {
        EXPECT_EQ(std::string(error.what()).substr(0, messageStart.size()), messageStart);
    }
}

TEST(ByteArrayEncryptionTest, LayoutSizesAndRoundTrip)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {1, 32}, {15, 32}, {16, 48}, {17, 48}, {1000, 1024}};
    for (const std::uint32_t keyLength : {16u, 24u, 32u})
    {
        for (const auto& [plainLength, total] : cases)
        {
            SCOPED_TRACE(std::to_string(keyLength) + "-byte key, " + std::to_string(plainLength));
            const ByteArrayTuple plaintext = PatternTuple(plainLength);
            const ByteArrayTuple encrypted = EncryptByteArrayWithPadding(plaintext, Key(keyLength));
            EXPECT_EQ(encrypted.length, total);
            EXPECT_TRUE(
                DecryptByteArrayWithPadding(encrypted, Key(keyLength)).ContentEquals(plaintext));
        }
    }
    EXPECT_TRUE(EncryptByteArrayWithPadding(ByteArrayTuple(), Key(16)).Empty());
    EXPECT_TRUE(DecryptByteArrayWithPadding(ByteArrayTuple(), Key(16)).Empty());
}

TEST(ByteArrayEncryptionTest, EveryEncryptionHasANewIv)
{
    const ByteArrayTuple plaintext = PatternTuple(20);
    const ByteArrayTuple first = EncryptByteArrayWithPadding(plaintext, Key(16));
    const ByteArrayTuple second = EncryptByteArrayWithPadding(plaintext, Key(16));
    EXPECT_FALSE(first.ContentEquals(second));
    EXPECT_FALSE(std::equal(first.Data(), first.Data() + 16, second.Data()));
    EXPECT_TRUE(DecryptByteArrayWithPadding(first, Key(16)).ContentEquals(plaintext));
    EXPECT_TRUE(DecryptByteArrayWithPadding(second, Key(16)).ContentEquals(plaintext));
}

TEST(ByteArrayEncryptionTest, DecryptsWithOpenSsl)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed: skipping the check against it";
    }
    const std::pair<const char*, std::uint32_t> ciphers[] = {
        {"-aes-128-cbc", 16}, {"-aes-192-cbc", 24}, {"-aes-256-cbc", 32}};
    for (const auto& [cipher, keyLength] : ciphers)
    {
        for (const std::uint32_t plainLength : {1u, 16u, 33u})
        {
            SCOPED_TRACE(std::string(cipher) + ", " + std::to_string(plainLength));
            const ByteArrayTuple key = Key(keyLength);
            const ByteArrayTuple plaintext = PatternTuple(plainLength);
            const ByteArrayTuple encrypted = EncryptByteArrayWithPadding(plaintext, key);

            kltest::TempDir dir;
            kltest::WriteFile(
                dir.File("cipher"),
                kltest::Bytes(encrypted.Data() + 16, encrypted.Data() + encrypted.length));
            const kltest::ProcessResult result = kltest::RunProcess(
                {"openssl", "enc", "-d", cipher, "-K", kltest::ToHex(key.Data(), key.length), "-iv",
                 kltest::ToHex(encrypted.Data(), 16), "-in", dir.File("cipher")});
            ASSERT_EQ(result.exitStatus, 0);
            EXPECT_EQ(
                kltest::ToSpacedHex(reinterpret_cast<const std::uint8_t*>(result.output.data()),
                                    result.output.size()),
                kltest::ToSpacedHex(plaintext));
        }
    }
}

TEST(ByteArrayEncryptionTest, RejectsBadInput)
{
    const ByteArrayTuple key = Key(16);
    ExpectEncryptionError(PatternTuple(16), key,
                          "DecryptByteArrayWithPadding: Invalid Ciphertext, ciphertext too short");
    ExpectEncryptionError(PatternTuple(40), key,
                          "DecryptByteArrayWithPadding: Invalid Ciphertext length, not multiple "
                          "of blocksize : 40");

    // The right length but not a padded plaintext under this key: the
    // ciphertext of 16 bytes of 0x20 (no valid padding) under a zero IV.
    ByteArrayTuple badPadding = ByteArrayTuple::Allocate(32);
    std::fill(badPadding.Data() + 16, badPadding.Data() + 32, 0x20);
    ASSERT_TRUE(EncryptAESCBC(badPadding.Data() + 16, 16, key));
    ExpectEncryptionError(badPadding, key, "StoredDataCipherAES: Invalid Ciphertext, error: \"");

    // A wrong key shows as a failure of the cipher as well.
    const ByteArrayTuple encrypted = EncryptByteArrayWithPadding(PatternTuple(5), key);
    ExpectEncryptionError(encrypted, Key(15), "StoredDataCipherAES: Invalid Ciphertext, error: \"");
    EXPECT_THROW(EncryptByteArrayWithPadding(PatternTuple(5), Key(15)), CEncryptionError);
}

}  // namespace
}  // namespace klhelper

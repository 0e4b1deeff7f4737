#include "crypto/storeddata/StoredDataCipherLegacy.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/storeddata/StoredDataKeyFactory.h"
#include "crypto/storeddata/StoredDataKeyLegacy.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using namespace klencrypt;
using kltest::Bytes;
using kltest::operator+;
using kltest::ToBytes;
using kltest::ToTuple;

const klhelper::StoredDataLegacyKeyMaterial kMaterial = {
    {0x11223344, 0x55667788, 0x99aabbcc, 0xddeeff00},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};

Bytes LegacyPattern(std::size_t length)
{
    return kltest::PatternBytes(length, 13, 1);
}

TEST(StoredDataCipherLegacyTest, KeyBlockIsTheValueAndTheConfiguredWords)
{
    EXPECT_EQ(
        "78563412"
        "44332211"
        "88776655"
        "ccbbaa99",
        kltest::ToHex(StoredDataKeyLegacy(0x12345678, kMaterial).GetKeyData()));
    EXPECT_EQ(
        "44332211"
        "88776655"
        "ccbbaa99"
        "00ffeedd",
        kltest::ToHex(StoredDataKeyLegacy(0, kMaterial).GetKeyData()));
}

TEST(StoredDataCipherLegacyTest, DataIsZeroPaddedToWholeBlocks)
{
    const StoredDataCipherLegacy cipher(std::make_shared<StoredDataKeyLegacy>(3, kMaterial));
    for (const auto& [length, expected] :
         std::vector<std::pair<std::size_t, std::uint32_t>>{{0, 0}, {1, 16}, {16, 16}, {17, 32}})
    {
        SCOPED_TRACE(length);
        const Bytes plaintext = LegacyPattern(length);
        const klhelper::ByteArrayTuple ciphertext = cipher.Encrypt(ToTuple(plaintext));
        EXPECT_EQ(expected, ciphertext.Length());
        Bytes padded = plaintext;
        padded.resize(expected, 0);
        EXPECT_EQ(padded, ToBytes(cipher.Decrypt(ciphertext)));
    }
}

TEST(StoredDataCipherLegacyTest, DecryptedTextKeepsItsPadding)
{
    const StoredDataCipherLegacy cipher(StoredDataKeyFactory::CreateLegacyKey(42));
    const klhelper::ByteArrayTuple decrypted =
        cipher.Decrypt(cipher.Encrypt(ToTuple(std::string("hello"))));
    EXPECT_EQ(ToBytes(ToTuple(std::string("hello"))) + Bytes(11, 0), ToBytes(decrypted));
}

TEST(StoredDataCipherLegacyTest, EveryValueGivesAnotherKey)
{
    const klhelper::ByteArrayTuple plaintext = ToTuple(LegacyPattern(32));
    const auto encrypt = [&](std::uint32_t value)
    {
        return ToBytes(StoredDataCipherLegacy(StoredDataKeyFactory::CreateLegacyKey(value))
                           .Encrypt(plaintext));
    };
    const Bytes zero = encrypt(0);
    const Bytes one = encrypt(1);
    const Bytes two = encrypt(2);
    EXPECT_NE(one, two);
    EXPECT_NE(zero, one);
    EXPECT_NE(zero, two);
    EXPECT_EQ(one, encrypt(1));
}

// openssl computes the same AES-128-CBC from the configured words (as
// little-endian key bytes) and the configured IV.
TEST(StoredDataCipherLegacyTest, MatchesOpensslWithTheConfiguredMaterial)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed: skipping the check against it";
    }
    const klhelper::StoredDataLegacyKeyMaterial material =
        klhelper::DeploymentDefaults::StoredDataLegacyKey();
    const std::uint32_t value = 0xCAFE0001;
    Bytes key(16);
    const std::uint32_t words[4] = {value, material.words[0], material.words[1], material.words[2]};
    for (int i = 0; i < 4; ++i)
    {
        klhelper::WriteLE32(&key[4 * i], words[i]);
    }
    const Bytes plaintext = LegacyPattern(37);
    kltest::TempDir directory;
    Bytes padded = plaintext;
    padded.resize(48, 0);
    kltest::WriteFile(directory.File("plain"), padded);
    const kltest::ProcessResult result = kltest::RunProcess(
        {"openssl", "enc", "-aes-128-cbc", "-nopad", "-K", kltest::ToHex(key.data(), key.size()),
         "-iv", kltest::ToHex(material.iv.data(), material.iv.size()), "-in",
         directory.File("plain"), "-out", directory.File("cipher")});
    ASSERT_EQ(0, result.exitStatus);

    const StoredDataCipherLegacy cipher(StoredDataKeyFactory::CreateLegacyKey(value));
    EXPECT_EQ(kltest::ReadFile(directory.File("cipher")),
              ToBytes(cipher.Encrypt(ToTuple(plaintext))));
}

TEST(StoredDataCipherLegacyTest, RefusesOtherKeysAndPartialBlocks)
{
    kltest::ExpectCryptoError(
        [] { StoredDataCipherLegacy cipher(std::make_shared<CryptoKeyAES>(false)); },
        "StoredDataCipherLegacy: Non Legacy key in Legacy crypto", CryptoReasonWrongKind);
    kltest::ExpectCryptoError([] { StoredDataCipherLegacy cipher(nullptr); },
                              "StoredDataCipherLegacy: Non Legacy key in Legacy crypto",
                              CryptoReasonWrongKind);

    const StoredDataCipherLegacy cipher(StoredDataKeyFactory::CreateLegacyKey(1));
    for (std::size_t length : {1u, 15u, 17u})
    {
        SCOPED_TRACE(length);
        kltest::ExpectCryptoError(
            [&] { cipher.Decrypt(ToTuple(LegacyPattern(length))); },
            "StoredDataCipherLegacy::Decrypt: ciphertext length not multiple of blocksize",
            CryptoReasonBadInput);
    }
    EXPECT_TRUE(cipher.Decrypt(klhelper::ByteArrayTuple()).Empty());
}

TEST(StoredDataCipherLegacyTest, LegacyKeysCannotBeExported)
{
    const StoredDataKeyLegacy key(5, kMaterial);
    EXPECT_EQ(KeyTypeStoredDataLegacy, key.GetType());
    EXPECT_FALSE(key.IsWrappingKey());
    kltest::ExpectCryptoError(
        [&] { key.ExportFullKey(); },
        "StoredDataKeyLegacy::ExportFullKey: The method or operation is not implemented.",
        CryptoReasonNotAvailable);
    kltest::ExpectCryptoError(
        [&] { key.ExportEncryptionKey(); },
        "StoredDataKeyLegacy::ExportEncryptionKey: The method or operation is not implemented.",
        CryptoReasonNotAvailable);
}

}  // namespace

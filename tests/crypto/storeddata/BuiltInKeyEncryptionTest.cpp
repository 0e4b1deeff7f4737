#include "crypto/storeddata/BuiltInKeyEncryption.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;
using kltest::ToBytes;

TEST(BuiltInKeyEncryptionTest, PadsToWholeBlocksAndRoundTrips)
{
    const Bytes plaintext(17, 0x5A);
    struct Case
    {
        std::uint32_t length;
        std::uint32_t padded;
    };
    for (const Case c : {Case{17, 32}, Case{16, 16}, Case{1, 16}, Case{0, 0}})
    {
        for (const std::uint32_t variant : {0u, 7u})
        {
            SCOPED_TRACE(testing::Message() << "length " << c.length << " variant " << variant);
            std::uint32_t length = c.length;
            const klhelper::ByteArrayTuple cipher =
                klhelper::EncryptWithBuiltInKey(plaintext.data(), length, variant);
            EXPECT_EQ(length, c.padded);
            ASSERT_EQ(cipher.Length(), c.padded);
            const Bytes plain =
                ToBytes(klhelper::DecryptWithBuiltInKey(cipher.Data(), length, variant));
            Bytes expected(plaintext.begin(), plaintext.begin() + c.length);
            expected.resize(c.padded, 0);
            EXPECT_EQ(plain, expected);
        }
    }
}

TEST(BuiltInKeyEncryptionTest, VariantsAndKeyMaterialGiveDifferentCiphertexts)
{
    const Bytes plaintext(32, 0x11);
    std::uint32_t length = 32;
    const Bytes variant0 = ToBytes(klhelper::EncryptWithBuiltInKey(plaintext.data(), length, 0));
    const Bytes variant1 = ToBytes(klhelper::EncryptWithBuiltInKey(plaintext.data(), length, 1));
    klhelper::BuiltInKeyMaterial other = klhelper::DeploymentDefaults::BuiltInStorageKey();
    other.key[0] ^= 1;
    const Bytes injected =
        ToBytes(klhelper::EncryptWithBuiltInKey(plaintext.data(), length, 0, other));
    EXPECT_NE(variant0, variant1);
    EXPECT_NE(variant0, injected);
    EXPECT_EQ(ToBytes(klhelper::DecryptWithBuiltInKey(injected.data(), 32, 0, other)), plaintext);
}

TEST(BuiltInKeyEncryptionTest, CiphertextDecryptsWithOpenSslUnderTheDeploymentKey)
{
    KL_SKIP_WITHOUT_OPENSSL();
    const klhelper::BuiltInKeyMaterial material = klhelper::DeploymentDefaults::BuiltInStorageKey();
    // Variant 0 uses the key itself; another variant puts its value and the
    // three words, each little-endian, into the key.
    std::uint8_t variantKey[16];
    klhelper::WriteLE32(variantKey, 0x01020304);
    for (int i = 0; i < 3; ++i)
    {
        klhelper::WriteLE32(variantKey + 4 * (i + 1), material.variantWords[i]);
    }
    const std::pair<std::uint32_t, std::string> cases[] = {
        {0, kltest::ToHex(material.key.data(), 16)},
        {0x01020304, kltest::ToHex(variantKey, 16)},
    };
    kltest::TempDir dir;
    const Bytes plaintext(40, 0x37);
    for (const auto& [variant, keyHex] : cases)
    {
        SCOPED_TRACE(variant);
        std::uint32_t length = 40;
        kltest::WriteFile(dir.File("cipher"), ToBytes(klhelper::EncryptWithBuiltInKey(
                                                  plaintext.data(), length, variant)));
        ASSERT_EQ(kltest::RunOpenSsl({"enc", "-d", "-aes-128-cbc", "-nopad", "-K", keyHex, "-iv",
                                      kltest::ToHex(material.iv.data(), 16), "-in",
                                      dir.File("cipher"), "-out", dir.File("plain")})
                      .exitStatus,
                  0);
        Bytes expected = plaintext;
        expected.resize(48, 0);
        EXPECT_EQ(kltest::ReadFile(dir.File("plain")), expected);
    }
}

TEST(BuiltInKeyEncryptionTest, DecryptRefusesPartialBlocks)
{
    const Bytes stored(20, 0x42);
    EXPECT_TRUE(klhelper::DecryptWithBuiltInKey(stored.data(), 20, 0).Empty());
    EXPECT_TRUE(klhelper::DecryptWithBuiltInKey(stored.data(), 5, 0).Empty());
}

}  // namespace

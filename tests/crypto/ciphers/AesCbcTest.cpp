#include "crypto/ciphers/AesCbc.h"

#include <gtest/gtest.h>

#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;

Bytes AesPattern(std::size_t size)
{
    return kltest::PatternBytes(size, 13, 5);
}

TEST(AesCbcTest, PaddedLengths)
{
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}};
    for (const auto& [length, padded] : cases)
    {
        EXPECT_EQ(klhelper::GetAESCBCPaddedLength(length), padded) << "length " << length;
    }
    EXPECT_EQ(klhelper::GetAESCBCBlockSize(), 16u);
}

TEST(AesCbcTest, CiphertextDecryptsWithOpenSslUnderAZeroIv)
{
    KL_SKIP_WITHOUT_OPENSSL();
    const klhelper::ByteArrayTuple key = klhelper::CreateAESCBCKey();
    ASSERT_EQ(key.Length(), 16u);
    const Bytes plaintext = AesPattern(64);
    Bytes buffer = plaintext;
    ASSERT_TRUE(klhelper::EncryptAESCBC(buffer.data(), buffer.size(), key));
    EXPECT_NE(buffer, plaintext);

    kltest::TempDir dir;
    kltest::WriteFile(dir.File("cipher"), buffer);
    ASSERT_EQ(kltest::RunOpenSsl({"enc", "-d", "-aes-128-cbc", "-nopad", "-K",
                                  kltest::ToHex(key.Data(), 16), "-iv", std::string(32, '0'), "-in",
                                  dir.File("cipher"), "-out", dir.File("plain")})
                  .exitStatus,
              0);
    EXPECT_EQ(kltest::ReadFile(dir.File("plain")), plaintext);
}

TEST(AesCbcTest, RoundTripAndRefusals)
{
    const klhelper::ByteArrayTuple key = klhelper::CreateAESCBCKey();
    EXPECT_FALSE(key.ContentEquals(klhelper::CreateAESCBCKey()));
    const Bytes plaintext = AesPattern(48);
    Bytes buffer = plaintext;
    ASSERT_TRUE(klhelper::EncryptAESCBC(buffer.data(), buffer.size(), key));
    ASSERT_TRUE(klhelper::DecryptAESCBC(buffer.data(), buffer.size(), key));
    EXPECT_EQ(buffer, plaintext);

    const klhelper::ByteArrayTuple shortKey = klhelper::ByteArrayTuple::Copy(key.Data(), 15);
    for (const std::size_t length : {std::size_t{47}, std::size_t{15}})
    {
        SCOPED_TRACE(length);
        EXPECT_FALSE(klhelper::EncryptAESCBC(buffer.data(), length, key));
        EXPECT_FALSE(klhelper::DecryptAESCBC(buffer.data(), length, key));
    }
    EXPECT_FALSE(klhelper::DecryptAESCBC(buffer.data(), 48, shortKey));
    EXPECT_FALSE(klhelper::EncryptAESCBC(buffer.data(), 48, klhelper::ByteArrayTuple()));
    EXPECT_EQ(buffer, plaintext);
}

}  // namespace

#include "crypto/account/LoginToken.h"

#include <gtest/gtest.h>

#include <memory>

#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using klencrypt::LoginToken;
using kltest::operator+;

const klhelper::ByteArray kTokenMacKey(kltest::FromHex("000102030405060708090a0b0c0d0e0f").data(),
                                       16);

bool SignatureMatches(const LoginToken& token, const klhelper::ByteArray& key)
{
    klencrypt::CryptoMAC_HMAC_SHA2_512 mac(std::make_shared<klencrypt::CryptoKeyMAC>(key));
    mac.Update(token.GetSerializedToken());
    return mac.Verify(token.GetSignature().AsTuple());
}

klhelper::ByteArray ToArray(const kltest::Bytes& bytes)
{
    return klhelper::ByteArray(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

kltest::Bytes ToBytes(const klhelper::ByteArray& array)
{
    return kltest::ToBytes(array.AsTuple());
}

TEST(LoginTokenTest, TokenLayout)
{
    const LoginToken token(5, 1, 2, "picture", kTokenMacKey);
    const kltest::Bytes bytes = ToBytes(token.GetSerializedToken());
    const klhelper::BCommand command =
        klhelper::DeserializeBCommand(token.GetSerializedToken().AsTuple());
    const kltest::Bytes nonce = kltest::ToBytes(command.GetParam(4));
    ASSERT_EQ(16u, nonce.size());
    // type 11, 9 parameters in ascending number.
    const std::string expected =
        "0b09"
        "01"
        "04000000"
        "01000000"
        "02"
        "04000000"
        "05000000"
        "03"
        "04000000"
        "02000000"
        "04"
        "10000000" +
        kltest::ToHex(nonce.data(), 16) +
        "05"
        "07000000"
        "70696374757265"
        "06"
        "01000000"
        "00"
        "08"
        "01000000"
        "00"
        "0b"
        "04000000"
        "01000000"
        "fe"
        "01000000"
        "1a";
    EXPECT_EQ(expected, kltest::ToHex(bytes.data(), bytes.size()));
    EXPECT_EQ(64u, token.GetSignature().GetLength());
    EXPECT_TRUE(SignatureMatches(token, kTokenMacKey));
}

TEST(LoginTokenTest, SignatureIsHmacSha512OfTheTokenAsPythonComputesIt)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed: skipping the HMAC cross-check against it";
    }
    const LoginToken token(5, 1, 2, "cloud", kTokenMacKey);
    const auto digest = kltest::RunPython(
        "import hmac, hashlib, sys\n"
        "print(hmac.new(bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]),"
        " hashlib.sha512).hexdigest())",
        {kltest::ToHex(kTokenMacKey.AsTuple()),
         kltest::ToHex(token.GetSerializedToken().AsTuple())});
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, kltest::ToHex(token.GetSignature().AsTuple()) + "\n");
}

TEST(LoginTokenTest, CreatedTokensAndTheirFormCheck)
{
    struct Case
    {
        const char* name;
        std::uint32_t accountID;
        std::uint32_t first;
        std::uint32_t second;
        const char* service;
        bool valid;
    };
    const Case cases[] = {
        {"complete", 5, 1, 2, "picture", true},
        {"no account", 0, 1, 2, "picture", false},
        {"no service", 5, 1, 2, "", false},
        {"first issuer value 0", 5, 0, 2, "picture", false},
        {"second issuer value 0", 5, 1, 0, "picture", false},
    };
    for (const Case& c : cases)
    {
        const LoginToken created(c.accountID, c.first, c.second, c.service, kTokenMacKey);
        EXPECT_EQ(c.valid, created.IsValid()) << c.name;
        const LoginToken received(created.GetSerializedToken(), created.GetSignature());
        EXPECT_EQ(c.valid, received.IsValid()) << c.name;
        EXPECT_EQ(c.accountID, received.GetAccountID()) << c.name;
        EXPECT_EQ(c.service, received.GetServiceName()) << c.name;
        EXPECT_EQ(0u, received.GetParameter10()) << c.name;
        const klhelper::BCommand command =
            klhelper::DeserializeBCommand(created.GetSerializedToken().AsTuple());
        EXPECT_EQ(c.accountID != 0, command.HasParam(11)) << c.name;
    }
}

TEST(LoginTokenTest, EveryTokenHasItsOwnNonce)
{
    const LoginToken first(5, 1, 2, "picture", kTokenMacKey);
    const LoginToken second(5, 1, 2, "picture", kTokenMacKey);
    const auto nonce = [](const LoginToken& token)
    {
        return kltest::ToHex(
            klhelper::DeserializeBCommand(token.GetSerializedToken().AsTuple()).GetParam(4));
    };
    EXPECT_NE(nonce(first), nonce(second));
    EXPECT_FALSE(first.GetSerializedToken() == second.GetSerializedToken().AsTuple());
    EXPECT_FALSE(first.GetSignature() == second.GetSignature().AsTuple());
}

TEST(LoginTokenTest, ReceivedTokensThatAreTamperedWith)
{
    const LoginToken token(5, 1, 2, "picture", kTokenMacKey);
    const kltest::Bytes bytes = ToBytes(token.GetSerializedToken());
    const klhelper::ByteArray& signature = token.GetSignature();

    // Form: one byte more or less, or no signature, is not a valid token.
    EXPECT_FALSE(LoginToken(ToArray(bytes + kltest::Bytes{0}), signature).IsValid());
    EXPECT_FALSE(
        LoginToken(ToArray(kltest::Bytes(bytes.begin(), bytes.end() - 1)), signature).IsValid());
    EXPECT_FALSE(LoginToken(token.GetSerializedToken(), klhelper::ByteArray()).IsValid());
    EXPECT_FALSE(LoginToken(klhelper::ByteArray(), signature).IsValid());
    EXPECT_FALSE(LoginToken(ToArray(kltest::Bytes(7, 0xFF)), signature).IsValid());
    kltest::Bytes otherClass = bytes;
    otherClass.back() = 27;
    EXPECT_FALSE(LoginToken(ToArray(otherClass), signature).IsValid());

    // Content: a changed account ID keeps the form, but the MAC key's holder
    // sees that the signature no longer matches.
    kltest::Bytes otherAccount = bytes;
    otherAccount[2 + 9 + 5] = 6;  // low byte of parameter 2
    const LoginToken forged(ToArray(otherAccount), signature);
    EXPECT_TRUE(forged.IsValid());
    EXPECT_EQ(6u, forged.GetAccountID());
    EXPECT_FALSE(SignatureMatches(forged, kTokenMacKey));
    EXPECT_TRUE(SignatureMatches(LoginToken(token.GetSerializedToken(), signature), kTokenMacKey));
    EXPECT_FALSE(SignatureMatches(token, ToArray(kltest::Bytes(16, 0))));
}

}  // namespace

#include "crypto/ciphers/CipherPassword.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyPassword.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace
{

using kltest::Bytes;
using kltest::operator+;
using kltest::ToBytes;
using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

class CipherPasswordTest : public ::testing::Test
{
protected:
    std::shared_ptr<CryptoKeyPassword> key = std::make_shared<CryptoKeyPassword>(L"correct horse");
    CipherPassword cipher{key};

    // A message as another writer might have made it, with its own fields.
    Bytes BuildMessage(std::uint16_t headerSize, std::uint16_t iterations, std::uint16_t keyLength,
                       const Bytes& salt, const Bytes& plaintext) const
    {
        Bytes message(headerSize, 0);
        klhelper::WriteLE16(&message[0], headerSize);
        klhelper::WriteLE16(&message[2], iterations);
        klhelper::WriteLE16(&message[4], keyLength);
        klhelper::WriteLE16(&message[6], static_cast<std::uint16_t>(salt.size()));
        message.insert(message.end(), salt.begin(), salt.end());
        const klhelper::ByteArrayTuple derived =
            key->DeriveKey(ToTuple(salt), keyLength, iterations);
        const Bytes body = ToBytes(cipher.EncryptWithKey(ToTuple(plaintext), derived));
        message.insert(message.end(), body.begin(), body.end());
        return message;
    }

    void ExpectError(const Bytes& message, const std::string& text)
    {
        try
        {
            cipher.Decrypt(ToTuple(message));
            ADD_FAILURE() << "no exception, expected: " << text;
        }
        catch (const CryptoException& error)
        {
            EXPECT_EQ(std::string(error.what()).substr(0, text.size()), text);
            EXPECT_EQ(error.GetDetail(), CryptoReasonBadInput);
        }
    }
};

TEST_F(CipherPasswordTest, MessageHasFixedHeaderAndRoundTrips)
{
    const klhelper::ByteArrayTuple message = cipher.Encrypt(ToTuple(std::string("x")));
    ASSERT_EQ(message.Length(), 56u);
    EXPECT_EQ(ToHex(message.Data(), 8), "0800000810001000");
    EXPECT_EQ(kltest::ToBytes(cipher.Decrypt(message)), Bytes{'x'});

    const std::string text(500, 'p');
    EXPECT_EQ(kltest::TupleToString(cipher.Decrypt(cipher.Encrypt(ToTuple(text)))), text);
    const klhelper::ByteArrayTuple again = cipher.Encrypt(ToTuple(std::string("x")));
    EXPECT_NE(ToHex(message.Data() + 8, 16), ToHex(again.Data() + 8, 16));
}

TEST_F(CipherPasswordTest, DecryptionHonoursStoredFields)
{
    const Bytes plaintext = {1, 2, 3, 4, 5};
    EXPECT_EQ(ToBytes(cipher.Decrypt(ToTuple(BuildMessage(8, 1000, 16, Bytes(16, 7), plaintext)))),
              plaintext);
    EXPECT_EQ(ToBytes(cipher.Decrypt(ToTuple(BuildMessage(8, 2048, 32, Bytes(16, 7), plaintext)))),
              plaintext);
    EXPECT_EQ(ToBytes(cipher.Decrypt(ToTuple(BuildMessage(8, 2048, 16, Bytes(8, 9), plaintext)))),
              plaintext);
    EXPECT_EQ(ToBytes(cipher.Decrypt(ToTuple(BuildMessage(12, 5, 24, Bytes(3, 1), plaintext)))),
              plaintext);
}

TEST_F(CipherPasswordTest, MalformedMessagesFail)
{
    ExpectError(Bytes(7), "StoredDataCipherPassword::Decrypt: invalid ciphertext");
    ExpectError(kltest::FromHex("0800000810001000") + Bytes(23),
                "StoredDataCipherPassword::Decrypt: invalid ciphertext (too small)");
    // An empty plaintext encrypts to header and salt only, which does not decrypt.
    const Bytes empty = ToBytes(cipher.Encrypt(klhelper::ByteArrayTuple()));
    EXPECT_EQ(empty.size(), 24u);
    ExpectError(empty, "StoredDataCipherPassword::Decrypt: invalid ciphertext (too small)");

    const Bytes good = BuildMessage(8, 2048, 16, Bytes(16, 7), {1, 2, 3});
    const CipherPassword other(std::make_shared<CryptoKeyPassword>(L"wrong horse"));
    int failures = 0;
    for (int i = 0; i < 4; ++i)
    {
        Bytes salted = good;
        salted[8] = static_cast<std::uint8_t>(i);
        try
        {
            other.Decrypt(ToTuple(salted));
        }
        catch (const CryptoException& error)
        {
            EXPECT_EQ(error.GetDetail(), CryptoReasonBadInput);
            ++failures;
        }
    }
    EXPECT_GE(failures, 3);
}

// The stored key length must be one of AES's; anything else is refused before
// a key is derived, so a message cannot choose its own cost: 72 bytes asking
// for 65,535 derived bytes in 65,535 iterations would cost over a minute.
TEST_F(CipherPasswordTest, KeyLengthsAesCannotUseAreRefusedBeforeDeriving)
{
    Bytes costly = kltest::FromHex("0800ffffffff1000") + Bytes(16, 0x5a) + Bytes(48, 0xa5);
    ASSERT_EQ(costly.size(), 72u);
    kltest::FinishesWithin(
        std::chrono::seconds(30), "72-byte password message",
        [&] { ExpectError(costly, "StoredDataCipherPassword::Decrypt: invalid key length"); });

    for (const std::uint16_t keyLength : {0, 1, 8, 15, 17, 20, 31, 33, 64, 65535})
    {
        SCOPED_TRACE(keyLength);
        Bytes message = BuildMessage(8, 2048, 16, Bytes(16, 7), {1});
        klhelper::WriteLE16(&message[4], keyLength);
        ExpectError(message, "StoredDataCipherPassword::Decrypt: invalid key length");
    }
}

TEST_F(CipherPasswordTest, OnlyPasswordKeysAreAccepted)
{
    try
    {
        CipherPassword wrong(std::make_shared<CryptoKeyAES>(false));
        ADD_FAILURE() << "AES key accepted";
    }
    catch (const CryptoException& error)
    {
        EXPECT_STREQ(error.what(), "StoredDataCipherPassword: Non Password key in Password crypto");
        EXPECT_EQ(error.GetDetail(), CryptoReasonWrongKind);
    }
}

}  // namespace

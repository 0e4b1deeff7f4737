/*
 * Checks HMAC-SHA-512 against the RFC vectors and pins the rules of the CryptoMAC object around
 * it. A MAC object takes its key on construction, collects data through Update, and fixes its
 * result the first time it is asked for. Verify compares a given value with that result, and keys
 * of the wrong type are refused before any data is taken.
 */
#include "crypto/hashes/CryptoMAC.h"

#include <gtest/gtest.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace
{

using kltest::Bytes;
using kltest::FromHex;
using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

// Wraps raw bytes as a MAC key of any length, including the empty key used further down.
std::shared_ptr<CryptoKey> MacKey(const Bytes& bytes)
{
    return std::make_shared<CryptoKeyMAC>(
        klhelper::ByteArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// RFC 4231 (case 5 truncates the output and is left out).
TEST(CryptoMACTest, HmacSha512MatchesRfc4231)
{
    struct Case
    {
        const char* name;
        Bytes key;
        Bytes data;
        std::string mac;
    };
    // The key of case 4 is the bytes 0x01 to 0x19 in rising order.
    Bytes key25;
    for (int i = 1; i <= 25; ++i)
    {
        key25.push_back(static_cast<std::uint8_t>(i));
    }
    // Cases 6 and 7 use keys of 131 bytes, longer than the 128-byte block of SHA-512, so HMAC must
    // hash the key before using it. The keys of the other cases are shorter than a block and are
    // padded with zeros.
    const std::vector<Case> cases = {
        {"1", Bytes(20, 0x0b), Text("Hi There"),
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"2", Text("Jefe"), Text("what do ya want for nothing?"),
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {"3", Bytes(20, 0xaa), Bytes(50, 0xdd),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {"4", key25, Bytes(50, 0xcd),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {"6", Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {"7", Bytes(131, 0xaa),
         Text("This is a test using a larger than block-size key and a larger than block-size "
              "data. The key needs to be hashed before being used by the HMAC algorithm."),
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("RFC 4231 case ") + c.name);
        CryptoMAC_HMAC_SHA2_512 mac(MacKey(c.key));
        mac.Update(ToTuple(c.data));
        EXPECT_EQ(ToHex(mac.GetMAC().AsTuple()), c.mac);
        // Verify still works after GetMAC has completed the value.
        EXPECT_TRUE(mac.Verify(ToTuple(FromHex(c.mac))));
    }
}

TEST(CryptoMACTest, MacIsComputedOnceAndUpdatesAfterwardsAreIgnored)
{
    CryptoMAC_HMAC_SHA2_512 mac(MacKey(Text("Jefe")));
    mac.Update(ToTuple(std::string("what do ya want ")));
    // Second form of Update; the 12 counts the characters without the terminating zero.
    mac.Update(klhelper::ByteArray("for nothing?", 12));
    const std::string expected = ToHex(mac.GetMAC().AsTuple());
    // Ties the value to RFC case 2, whose text was fed here in two pieces. Without this check the
    // comparison below would also hold for a wrong MAC that merely stays the same.
    EXPECT_EQ(expected.substr(0, 16), "164b7a7bfcf819e2");
    mac.Update(ToTuple(std::string("x")));
    EXPECT_EQ(ToHex(mac.GetMAC().AsTuple()), expected);
}

TEST(CryptoMACTest, VerifyRejectsOtherLengthsAndAnyChangedByte)
{
    // An empty key is accepted; HMAC pads it to a full block of zeros.
    CryptoMAC_HMAC_SHA2_512 mac(MacKey(Bytes()));
    mac.Update(ToTuple(std::string("data")));
    const Bytes good = kltest::ToBytes(mac.GetMAC().AsTuple());
    // Must stop the test on failure, because the code below indexes up to byte 63.
    ASSERT_EQ(good.size(), 64u);
    EXPECT_TRUE(mac.Verify(ToTuple(good)));
    // A correct prefix of 63 bytes is not enough; the length has to match too.
    EXPECT_FALSE(mac.Verify(ToTuple(Bytes(good.begin(), good.end() - 1))));
    EXPECT_FALSE(mac.Verify(klhelper::ByteArrayTuple()));
    // The first byte, one in the middle and the last, so a comparison that covers only part of the
    // value is noticed.
    for (const std::size_t position : {std::size_t(0), std::size_t(31), std::size_t(63)})
    {
        Bytes changed = good;
        changed[position] ^= 0x01;
        EXPECT_FALSE(mac.Verify(ToTuple(changed))) << "byte " << position;
    }
}

TEST(CryptoMACTest, KeyOfAnotherTypeIsRefused)
{
    try
    {
        // The key is checked in the constructor, so the failure line is reached only if no
        // exception was thrown.
        CryptoMAC_HMAC_SHA2_512 mac(std::make_shared<CryptoKeyAES>(false));
        ADD_FAILURE() << "AES key accepted";
    }
    catch (const CryptoException& error)
    {
        EXPECT_STREQ(error.what(), "CryptoMAC::CryptoMAC: Key is of the wrong type");
        EXPECT_EQ(error.GetDetail(), CryptoReasonBadKey);
    }
    // A missing key is reported by the same exception type instead of being dereferenced.
    EXPECT_THROW(CryptoMAC_HMAC_SHA2_512 mac(nullptr), CryptoException);
}

}  // namespace

/*
 * Checks the MD5 wrapper against published digests and pins how its state moves. Update and
 * UpdateString add to the current message, while Final and Verify both end it and leave the object
 * ready for the next one. The tests lean on that by reusing one object for several messages.
 */
#include "crypto/hashes/CMD5Hash.h"

#include <gtest/gtest.h>

#include "tests/crypto/CryptoTestSupport.h"

namespace
{

using klhelper::CMD5Hash;
using kltest::ToHex;

// Ends the message held by the hash, so a second call would give the digest of the empty message.
// Final reports the digest length through its argument.
std::string FinalHex(CMD5Hash& hash)
{
    std::uint32_t length = 0;
    const std::shared_ptr<std::uint8_t> digest = hash.Final(length);
    EXPECT_EQ(length, 16u);
    return ToHex(digest.get(), length);
}

// Passes on the result of Update, which is false when the text is empty.
bool UpdateText(CMD5Hash& hash, const std::string& text)
{
    return hash.Update(reinterpret_cast<const std::uint8_t*>(text.data()),
                       static_cast<std::uint32_t>(text.size()));
}

// RFC 1321, appendix A.5.
TEST(CMD5HashTest, DigestsMatchRfc1321Suite)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    CMD5Hash reused;
    for (const auto& [message, digest] : cases)
    {
        SCOPED_TRACE(message);
        EXPECT_EQ(UpdateText(reused, message), !message.empty());
        // Final ends each message, so one object serves the whole suite.
        EXPECT_EQ(FinalHex(reused), digest);
    }
}

TEST(CMD5HashTest, UpdateStringHashesUtf16LittleEndian)
{
    CMD5Hash hash;
    // The false result also means nothing was added: the digest below equals that of "abc" alone.
    EXPECT_FALSE(hash.UpdateString(L""));
    EXPECT_TRUE(hash.UpdateString(L"abc"));
    CMD5Hash reference;
    // The length 6 is needed because a string built from the bare literal would stop at the first
    // zero byte and hold only "a".
    UpdateText(reference, std::string("a\0b\0c\0", 6));
    EXPECT_EQ(FinalHex(hash), FinalHex(reference));
}

TEST(CMD5HashTest, CopyContinuesIndependently)
{
    CMD5Hash source;
    UpdateText(source, "ab");
    CMD5Hash copy(source);
    UpdateText(copy, "c");
    // The copy is finished first, so any state shared with the source would spoil the digest of
    // "ab" checked next.
    EXPECT_EQ(FinalHex(copy), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FinalHex(source), "187ef4436122d1cc2f40dc2b92f0eba0");  // MD5("ab")
}

TEST(CMD5HashTest, VerifyEndsTheMessageAndComparesTheDigest)
{
    CMD5Hash hash;
    UpdateText(hash, "abc");
    EXPECT_TRUE(hash.Verify(kltest::ToTuple(kltest::FromHex("900150983cd24fb0d6963f7d28e17f72"))));
    // The message was ended: the object now holds the empty message.
    EXPECT_FALSE(hash.Verify(kltest::ToTuple(kltest::FromHex("900150983cd24fb0d6963f7d28e17f"))));
    // The text has to be fed again after the earlier Verify calls. The digest differs from the
    // right one only in its last byte, 73 for 72, so the comparison must reach the end.
    UpdateText(hash, "abc");
    EXPECT_FALSE(hash.Verify(kltest::ToTuple(kltest::FromHex("900150983cd24fb0d6963f7d28e17f73"))));
}

}  // namespace

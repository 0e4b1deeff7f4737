/*
 * Checks the SHA-1 digest and the PBKDF2 key derivation built on HMAC-SHA-1 against published
 * vectors. Both functions work on raw pointers with lengths, so the helpers convert between those
 * and the strings that hold the test data.
 */
#include "crypto/hashes/Sha1Pbkdf2.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/crypto/CryptoTestSupport.h"

namespace
{

// Takes the size from the string, as digests and keys may contain zero bytes.
std::string HexOf(const std::string& bytes)
{
    return kltest::ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

const std::uint8_t* BytesOf(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// FIPS 180-4 example messages.
TEST(Sha1Pbkdf2Test, Sha1MatchesThePublishedExamples)
{
    const struct
    {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& c : cases)
    {
        // Shortened so that a failure in the case of a million letters does not print them all.
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(HexOf(klhelper::detail::Sha1Digest(BytesOf(c.message), c.message.size())),
                  c.digest);
    }
}

// RFC 6070 (the 16,777,216-iteration case is left out for its run time).
TEST(Sha1Pbkdf2Test, Pbkdf2HmacSha1MatchesRfc6070)
{
    using namespace std::string_literals;
    // The s suffix on the last case keeps the zero bytes inside password and salt; as plain
    // literals they would end at "pass" and "sa".
    const struct
    {
        std::string password;
        std::string salt;
        unsigned iterations;
        const char* key;
    } cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"s, "sa\0lt"s, 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.password + " / " + std::to_string(c.iterations));
        // The wanted key length follows from the expected hex text, two digits per byte. 50 digits
        // ask for 25 bytes, which takes one whole 20-byte HMAC-SHA-1 block and 5 bytes of a
        // second, while 32 digits ask for 16, less than one block. The string needs its full size
        // up front because the function writes through a bare pointer.
        std::string key(std::string(c.key).size() / 2, '\0');
        klhelper::detail::Pbkdf2HmacSha1(BytesOf(c.password), c.password.size(), BytesOf(c.salt),
                                         c.salt.size(), c.iterations,
                                         reinterpret_cast<std::uint8_t*>(key.data()), key.size());
        EXPECT_EQ(HexOf(key), c.key);
    }
}

}  // namespace

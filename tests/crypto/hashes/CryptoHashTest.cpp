/*
 * Checks the SHA-256 and SHA-512 classes through their common CryptoHash interface. Each published
 * message is hashed once whole and once in pieces, which must give the same digest. A further test
 * pins what happens after GetDigest: the result is fixed, later updates are ignored, and the
 * caller gets a buffer of its own.
 */
#include "crypto/hashes/CryptoHash.h"

#include <gtest/gtest.h>

#include <functional>

#include "crypto/hashes/CryptoHashSHA2_256.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace
{

using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

// 56 bytes, or 448 bits. SHA-256 needs at least 9 more bytes for padding and length, which no
// longer fit its 64-byte block, so a second block is hashed. In the 128-byte block of SHA-512 the
// same message still fits.
const std::string Message448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// FIPS 180-4 example messages.
TEST(CryptoHashTest, DigestsMatchPublishedVectors)
{
    struct Case
    {
        const char* name;
        // A factory instead of an object, since every case needs two fresh hashes and one that has
        // given its digest takes no more data.
        std::function<std::unique_ptr<CryptoHash>()> make;
        std::string message;
        std::string digest;
    };
    auto sha256 = [] { return std::make_unique<CryptoHashSHA2_256>(); };
    auto sha512 = [] { return std::make_unique<CryptoHashSHA2_512>(); };
    const std::vector<Case> cases = {
        {"SHA-256 empty", sha256, "",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"SHA-256 abc", sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA-256 448 bits", sha256, Message448,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"SHA-256 million a", sha256, std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"SHA-512 empty", sha512, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"SHA-512 abc", sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"SHA-512 448 bits", sha512, Message448,
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
         "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
        {"SHA-512 million a", sha512, std::string(1000000, 'a'),
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
         "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto whole = c.make();
        whole->Update(c.message);
        EXPECT_EQ(ToHex(whole->GetDigest()), c.digest);

        // The same message fed in pieces through the three Update forms.
        auto pieces = c.make();
        // Integer division leaves the remainder to the last piece: 56 bytes split into 18, 18 and
        // 20, a million into 333333, 333333 and 333334. The empty message sends a zero-length
        // piece through each form of Update.
        const std::size_t third = c.message.size() / 3;
        pieces->Update(c.message.substr(0, third));
        pieces->Update(ToTuple(c.message.substr(third, third)));
        const std::string rest = c.message.substr(2 * third);
        pieces->Update(klhelper::ByteArray(rest.data(), static_cast<std::uint32_t>(rest.size())));
        EXPECT_EQ(ToHex(pieces->GetDigest()), c.digest);
    }
}

TEST(CryptoHashTest, DigestIsComputedOnceAndReturnedInNewBuffers)
{
    CryptoHashSHA2_256 hash;
    hash.Update(std::string("abc"));
    const klhelper::ByteArrayTuple first = hash.GetDigest();
    // Comes after the digest was taken, so it must change nothing.
    hash.Update(std::string("more"));
    const klhelper::ByteArrayTuple second = hash.GetDigest();
    EXPECT_TRUE(first.ContentEquals(second));
    EXPECT_NE(first.Data(), second.Data());
    // Writes into the returned buffer; the digest kept inside the hash must not change with it.
    first.Data()[0] ^= 1;
    EXPECT_EQ(ToHex(hash.GetDigest()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace

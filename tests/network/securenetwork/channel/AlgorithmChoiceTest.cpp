/*
 * Checks how a channel settles on a cipher and a hash and what comes of the choice. An offer
 * arrives as a list of 32-bit identifiers, is matched against this side's own preference lists,
 * and the identifier chosen selects a factory for keys and ciphers or for digests. Identifier 0
 * stands for no common algorithm and has no factory. The last test fixes how derived key material
 * turns into a session key.
 */
#include "network/securenetwork/channel/AlgorithmChoice.h"

#include <gtest/gtest.h>

#include "crypto/ciphers/Cipher.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/hashes/CryptoHash.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/HashFactory.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "tests/support/TestBytes.h"

namespace
{

using klencrypt::SecureNetworkConnection;

TEST(AlgorithmChoiceTest, TheOwnPreferenceDecidesAmongTheOffer)
{
    struct Case
    {
        std::vector<std::uint32_t> offer;
        std::uint32_t cipher;
        std::uint32_t hash;
    };
    // The rows fit a cipher preference of 3, then 1, then 2, and a hash preference of 2, then 1.
    // So {1, 2} gives cipher 1 but hash 2, whatever order the offer has. Unknown identifiers such
    // as 4 and 5, repeats and an empty offer do no harm and end in 0 when nothing matches.
    const Case cases[] = {
        {{2, 1, 3}, 3, 2}, {{2}, 2, 2}, {{4, 5}, 0, 0},    {{1}, 1, 1},
        {{1, 2}, 1, 2},    {{}, 0, 0},  {{3, 3, 0}, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.offer));
        EXPECT_EQ(c.cipher,
                  SecureNetworkConnection::ChooseCipher(c.offer, klencrypt::OwnCipherPreference()));
        EXPECT_EQ(c.hash,
                  SecureNetworkConnection::ChooseHash(c.offer, klencrypt::OwnHashPreference()));
    }
}

TEST(AlgorithmChoiceTest, OffersAreReadAsLittleEndianValuesWithoutTheTrailingRest)
{
    // Three values of 4 bytes and one byte over: 3, 0, 0, 0 reads as 3 with the low byte first,
    // and the last 9 is dropped rather than padded to a value.
    const kltest::Bytes thirteen = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9};
    EXPECT_EQ(std::vector<std::uint32_t>({3, 1, 2}),
              klencrypt::ReadUInt32List(kltest::ToTuple(thirteen)));
    EXPECT_TRUE(klencrypt::ReadUInt32List(klhelper::ByteArrayTuple()).empty());
    const klhelper::ByteArrayTuple written = klencrypt::WriteUInt32List({3, 1, 2});
    EXPECT_EQ(kltest::Bytes(thirteen.begin(), thirteen.end() - 1), kltest::ToBytes(written))
        << "the offer of the client hello, 12 bytes";
    for (const std::uint32_t id : {0u, 4u, 7u})
    {
        EXPECT_FALSE(klencrypt::IsAcceptableCipher(id));
    }
    EXPECT_TRUE(klencrypt::IsAcceptableHash(2));
    // 3 names a cipher but no hash, so the two identifier ranges must be checked separately.
    EXPECT_FALSE(klencrypt::IsAcceptableHash(3));
}

TEST(AlgorithmChoiceTest, FactoriesByIdentifier)
{
    for (const std::uint32_t id : {0u, 4u, 0xFFFFFFFFu})
    {
        // An unknown identifier gives an empty factory instead of an exception, so callers have to
        // test the result before using it.
        EXPECT_FALSE(klencrypt::CreateCipherFactory(id));
        EXPECT_FALSE(klencrypt::CreateHashFactory(id));
    }
    EXPECT_EQ(32u, klencrypt::CreateHashFactory(1)->CreateHash()->GetDigest().Length());
    EXPECT_EQ(64u, klencrypt::CreateHashFactory(2)->CreateHash()->GetDigest().Length());

    const kltest::Bytes message = {1, 2, 3, 4, 5};
    for (const std::uint32_t id : {1u, 2u, 3u})
    {
        SCOPED_TRACE(id);
        const auto factory = klencrypt::CreateCipherFactory(id);
        ASSERT_TRUE(factory);
        const auto key = factory->CreateRandomKey();
        EXPECT_EQ(16u, std::static_pointer_cast<klencrypt::CryptoKeyAES>(key)->GetKeyLength());
        const auto sealed = factory->CreateCipher(key)->Encrypt(kltest::ToTuple(message));
        // Decrypting with a key rebuilt from the export shows that the export holds all that the
        // cipher needs.
        const auto rebuilt = factory->CreateKey(key->ExportFullKey());
        EXPECT_EQ(message, kltest::ToBytes(factory->CreateCipher(rebuilt)->Decrypt(sealed)));
        EXPECT_THROW(factory->CreateKey(kltest::ToTuple(kltest::Bytes(9, 0))),
                     klencrypt::CryptoException);
    }
}

TEST(AlgorithmChoiceTest, TheSessionKeyIsTheFirst32BytesOfTheKeyMaterial)
{
    const auto factory = klencrypt::CreateCipherFactory(3);
    for (const std::uint32_t length : {64u, 32u})
    {
        SCOPED_TRACE(length);
        kltest::Bytes material(length);
        for (std::uint32_t i = 0; i < length; ++i)
        {
            // The step of 7 gives 64 different bytes even after wrapping (i = 37 gives 260, stored
            // as 4), so key bytes taken from a wrong offset would show.
            material[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        const auto key = std::static_pointer_cast<klencrypt::CryptoKeyAES>(
            factory->CreateKeyFromRandomData(kltest::ToTuple(material)));
        EXPECT_EQ(kltest::Bytes(material.begin(), material.begin() + 32),
                  kltest::ToBytes(key->GetKeyBytes()));
    }
    // One byte short of 32 is refused, not filled up.
    EXPECT_THROW(factory->CreateKeyFromRandomData(kltest::ToTuple(kltest::Bytes(31, 1))),
                 klencrypt::CryptoException);
}

}  // namespace

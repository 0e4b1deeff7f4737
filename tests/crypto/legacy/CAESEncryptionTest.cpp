/*
 * Tests a packet cipher that runs AES-256 in OFB mode with a separate key for each direction. A
 * key travels as a 48-byte blob, 32 bytes of key and then a 16-byte IV, and the sender's blob
 * becomes the partner's receiving key. Counter 0 continues the running keystream, while another
 * counter restarts it from an IV whose first 8 bytes are that counter. The helpers supply
 * repeatable blobs and plaintexts, and openssl confirms the streams independently.
 */
#include "crypto/legacy/CAESEncryption.h"

#include <gtest/gtest.h>

#include <array>

#include "core/bytes/ValueSerialization.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using klhelper::CAESEncryption;
using kltest::Bytes;

constexpr std::uint32_t kBlobSize = 48;

// Repeatable blob whose bytes step by 3 modulo 256, starting at seed * 31: seed 1 gives 31, 34,
// 37. Different small seeds give different keys and IVs.
Bytes KeyBlob(std::uint8_t seed)
{
    Bytes blob(kBlobSize);
    for (std::size_t i = 0; i < blob.size(); ++i)
    {
        blob[i] = static_cast<std::uint8_t>(seed * 31 + i * 3);
    }
    return blob;
}

// The default of 37 bytes is two AES blocks and 5 bytes, so packets normally end inside a block.
Bytes Plaintext(std::size_t size = 37)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(i ^ 0xA5);
    }
    return bytes;
}

// Takes the data by value because the cipher works in place; the caller's plaintext survives for
// comparison. The cipher is a reference, so its stream position moves on between calls.
Bytes Encrypted(klhelper::CSymmetricEncryption& cipher, Bytes data, std::uint64_t counter)
{
    EXPECT_TRUE(cipher.Encrypt(data.data(), static_cast<std::uint32_t>(data.size()), counter));
    return data;
}

// Sends with `blob` as the sending key blob.
CAESEncryption Sender(const Bytes& blob)
{
    CAESEncryption cipher;
    EXPECT_TRUE(cipher.SetEncryptionKey(blob.data(), kBlobSize));
    return cipher;
}

TEST(CAESEncryptionTest, CounterRestartsTheStreamAndZeroContinuesIt)
{
    CAESEncryption cipher = Sender(KeyBlob(1));
    // Both calls start at the same IV, so equal plaintexts give equal ciphertexts. With counter 0
    // the second call uses later keystream and has to differ.
    EXPECT_EQ(Encrypted(cipher, Plaintext(), 7), Encrypted(cipher, Plaintext(), 7));
    const Bytes first = Encrypted(cipher, Plaintext(), 0);
    EXPECT_NE(first, Encrypted(cipher, Plaintext(), 0));
}

TEST(CAESEncryptionTest, CounterZeroAfterKeyingEqualsTheCounterOfTheIvsFirstBytes)
{
    const Bytes blob = KeyBlob(2);
    CAESEncryption fresh = Sender(blob);
    CAESEncryption counted = Sender(blob);
    // Overwriting the IV's first 8 bytes with the value they already hold leaves it unchanged, so
    // both ciphers start at the same point. Byte 32 of this blob is 62 + 96 = 158, so the counter
    // is not 0 and really takes the restart path.
    const std::uint64_t counterOfIv = klhelper::ReadLE64(blob.data() + 32);
    EXPECT_EQ(Encrypted(fresh, Plaintext(), 0), Encrypted(counted, Plaintext(), counterOfIv));
}

TEST(CAESEncryptionTest, PartnerDecryptsWithTheSendersBlobAsReceivingKey)
{
    CAESEncryption sender;
    sender.CreateNewKeys();
    Bytes blob(kBlobSize);
    // The length goes in as the buffer size and comes back as the blob size, which is why it is
    // set again before each query.
    std::uint32_t length = kBlobSize;
    ASSERT_TRUE(sender.GetEncryptionKey(blob.data(), length));
    CAESEncryption receiver;
    ASSERT_TRUE(receiver.SetDecryptionKey(blob.data(), kBlobSize));

    // Packets with counters may arrive in any order.
    const std::uint64_t counters[] = {5, 0x100000002ull, 3};
    Bytes packets[3];
    for (int i = 0; i < 3; ++i)
    {
        packets[i] = Encrypted(sender, Plaintext(20 + i), counters[i]);
    }
    // Decrypting from last to first shows that a packet depends on its counter alone and not on
    // the packets before it.
    for (int i = 2; i >= 0; --i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(receiver.Decrypt(packets[i].data(),
                                     static_cast<std::uint32_t>(packets[i].size()), counters[i]));
        EXPECT_EQ(packets[i], Plaintext(20 + i));
    }
    // The directions are independent: the sender's receiving side has its own key.
    Bytes other(kBlobSize);
    length = kBlobSize;
    ASSERT_TRUE(sender.GetDecryptionKey(other.data(), length));
    EXPECT_NE(other, blob);
}

TEST(CAESEncryptionTest, StreamsMatchOpenSslAes256Ofb)
{
    KL_SKIP_WITHOUT_OPENSSL();
    const Bytes blob = KeyBlob(3);
    const std::string keyHex = kltest::ToHex(blob.data(), 32);
    kltest::TempDir dir;
    const auto openSslDecrypt = [&](const Bytes& ciphertext, const std::uint8_t* iv)
    {
        kltest::WriteFile(dir.File("cipher"), ciphertext);
        EXPECT_EQ(kltest::RunOpenSsl({"enc", "-d", "-aes-256-ofb", "-nopad", "-K", keyHex, "-iv",
                                      kltest::ToHex(iv, 16), "-in", dir.File("cipher"), "-out",
                                      dir.File("plain")})
                      .exitStatus,
                  0);
        return kltest::ReadFile(dir.File("plain"));
    };

    // Counter 0: one stream over two calls, starting at the blob's IV.
    CAESEncryption cipher = Sender(blob);
    // The first call ends 10 bytes into a block and the second must pick up at byte 11 of the same
    // block. If each call began a new block, the joined 33 bytes would not decrypt as one stream.
    Bytes stream = Encrypted(cipher, Plaintext(10), 0);
    const Bytes second = Encrypted(cipher, Plaintext(23), 0);
    stream.insert(stream.end(), second.begin(), second.end());
    Bytes expected = Plaintext(10);
    const Bytes secondPlain = Plaintext(23);
    expected.insert(expected.end(), secondPlain.begin(), secondPlain.end());
    EXPECT_EQ(openSslDecrypt(stream, blob.data() + 32), expected);

    // A counted packet: the IV's first 8 bytes hold the counter.
    const std::uint64_t counter = 0x0102030405060708ull;
    std::array<std::uint8_t, 16> iv;
    // The IV's last 8 bytes still come from the blob; only the first 8 are replaced, with the
    // counter in little-endian order, so 08 comes first and 01 last.
    std::copy(blob.begin() + 32, blob.end(), iv.begin());
    klhelper::WriteLE64(iv.data(), counter);
    // The cipher has already used 33 bytes of keystream, so a match here also shows that a counter
    // discards that position.
    EXPECT_EQ(openSslDecrypt(Encrypted(cipher, Plaintext(50), counter), iv.data()), Plaintext(50));
}

TEST(CAESEncryptionTest, KeyBlobLengthsAndMissingKeys)
{
    CAESEncryption cipher;
    Bytes packet = Plaintext();
    // Without a key both directions refuse, and the packet must stay as it was, since the work is
    // done in place.
    EXPECT_FALSE(cipher.Encrypt(packet.data(), static_cast<std::uint32_t>(packet.size()), 0));
    EXPECT_FALSE(cipher.Decrypt(packet.data(), static_cast<std::uint32_t>(packet.size()), 1));
    EXPECT_EQ(packet, Plaintext());
    Bytes out(kBlobSize);
    std::uint32_t length = kBlobSize;
    EXPECT_FALSE(cipher.GetEncryptionKey(out.data(), length));
    // The key length is known before any key is set and leaves out the 16 IV bytes.
    EXPECT_EQ(cipher.GetKeyLength(), 32u);

    const Bytes blob = KeyBlob(4);
    ASSERT_TRUE(cipher.SetEncryptionKey(blob.data(), kBlobSize));
    // 49 bytes are enough for both wrong lengths to be read within the buffer.
    const Bytes longer(49, 0x01);
    EXPECT_FALSE(cipher.SetEncryptionKey(longer.data(), 47));
    EXPECT_FALSE(cipher.SetEncryptionKey(longer.data(), 49));
    EXPECT_FALSE(cipher.SetDecryptionKey(longer.data(), 47));

    // A buffer one byte short is refused, and the length is left unchanged instead of being set to
    // the size needed.
    length = kBlobSize - 1;
    EXPECT_FALSE(cipher.GetEncryptionKey(out.data(), length));
    EXPECT_EQ(length, kBlobSize - 1);
    length = kBlobSize;
    ASSERT_TRUE(cipher.GetEncryptionKey(out.data(), length));
    EXPECT_EQ(length, kBlobSize);
    EXPECT_EQ(out, blob);  // the refused blobs left the key as it was
    length = kBlobSize;
    // Setting the sending key does not supply a receiving one, and the 47-byte attempt above
    // stored nothing.
    EXPECT_FALSE(cipher.GetDecryptionKey(out.data(), length));
}

TEST(CAESEncryptionTest, CloneSharesTheKeystreamUntilRekeyed)
{
    const Bytes blob = KeyBlob(5);
    CAESEncryption original = Sender(blob);
    const std::shared_ptr<klhelper::CSymmetricEncryption> clone = original.Clone();
    // Has the same key but its own stream, so it yields the expected first and second ciphertexts
    // without moving the shared position.
    CAESEncryption reference = Sender(blob);

    const Bytes first = Encrypted(reference, Plaintext(), 0);
    const Bytes second = Encrypted(reference, Plaintext(), 0);
    EXPECT_EQ(Encrypted(original, Plaintext(), 0), first);
    // The clone gets the second stretch of keystream because the original has used the first: they
    // share the position, not just the key.
    EXPECT_EQ(Encrypted(*clone, Plaintext(), 0), second);

    const Bytes otherBlob = KeyBlob(6);
    // Keying the clone gives it a state of its own; the original must still report the old blob.
    ASSERT_TRUE(clone->SetEncryptionKey(otherBlob.data(), kBlobSize));
    Bytes out(kBlobSize);
    std::uint32_t length = kBlobSize;
    ASSERT_TRUE(original.GetEncryptionKey(out.data(), length));
    EXPECT_EQ(out, blob);
}

TEST(CAESEncryptionTest, CreateNewKeysDrawsFreshKeysForBothDirections)
{
    CAESEncryption cipher;
    cipher.CreateNewKeys();
    Bytes sending(kBlobSize);
    Bytes receiving(kBlobSize);
    std::uint32_t length = kBlobSize;
    ASSERT_TRUE(cipher.GetEncryptionKey(sending.data(), length));
    length = kBlobSize;
    ASSERT_TRUE(cipher.GetDecryptionKey(receiving.data(), length));
    // One call draws separate keys for sending and receiving, and a further call replaces the
    // sending key again.
    EXPECT_NE(sending, receiving);
    cipher.CreateNewKeys();
    Bytes renewed(kBlobSize);
    length = kBlobSize;
    ASSERT_TRUE(cipher.GetEncryptionKey(renewed.data(), length));
    EXPECT_NE(renewed, sending);
}

}  // namespace

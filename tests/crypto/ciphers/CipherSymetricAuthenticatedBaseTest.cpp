/*
 * Tests the GCM, CCM and EAX ciphers through their common base class. Most tests loop over the
 * table from Modes() and check the message format: a four-byte nonce length, the nonce, the
 * ciphertext and a 16-byte tag. Others check rejected input, state kept between calls, use from
 * several threads and the accepted key classes. Published vectors drive the library mode objects
 * directly, because the message format has no place for associated data or shorter tags. The last
 * test exchanges messages with python's cryptography package.
 */
#include "crypto/ciphers/CipherSymetricAuthenticatedBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/cryptlib.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/ciphers/CipherAESCCM.h"
#include "crypto/ciphers/CipherAESEAX.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace
{

using kltest::Bytes;
using kltest::FromHex;
using kltest::RandomBytes;
using kltest::ToBytes;
using kltest::ToHex;
using kltest::ToTuple;
using kltest::operator+;
using namespace klencrypt;

using CipherFactory = std::function<std::unique_ptr<CipherSymetricAuthenticatedBase>(
    const std::shared_ptr<CryptoKey>&)>;

// One row per cipher, so a new mode added to Modes() goes through the shared tests without further
// code.
struct Mode
{
    const char* name;
    CipherFactory make;
    // The length the cipher must write into its own messages. Tests add it to 4 to find where the
    // ciphertext starts: 16 for GCM, 17 for CCM, 20 for EAX.
    std::uint32_t nonceLength;
};

// Hides the concrete class behind the base pointer. Construction happens when the result is
// called, so an exception for a bad key reaches the caller's try block and not the building of the
// table.
template <typename T>
CipherFactory Factory()
{
    return [](const std::shared_ptr<CryptoKey>& key) { return std::make_unique<T>(key); };
}

// The local static is built on the first call and lives until the program ends, so the references
// that callers hold in their loops stay valid.
const std::vector<Mode>& Modes()
{
    static const std::vector<Mode> modes = {
        {"CipherAESGCM", Factory<CipherAESGCM>(), 12},
        {"CipherAESCCM", Factory<CipherAESCCM>(), 13},
        {"CipherAESEAX", Factory<CipherAESEAX>(), 16},
    };
    return modes;
}

// A message in the cipher's format from its parts.
Bytes Message(const Bytes& nonce, const Bytes& sealed)
{
    // The length goes first in little-endian order: 13 becomes 0d 00 00 00. Neither part is
    // checked, which lets tests build messages with a nonce or tag the cipher refuses.
    Bytes length(4);
    klhelper::WriteLE32(length.data(), static_cast<std::uint32_t>(nonce.size()));
    return length + nonce + sealed;
}

// Compares just the start of the text, since what follows the quote after "error:" is wording from
// deeper down. A call that returns normally is reported as a failure with the expected text.
void ExpectError(const CipherSymetricAuthenticatedBase& cipher, const Bytes& message,
                 const std::string& start, int reason)
{
    try
    {
        cipher.Decrypt(ToTuple(message));
        ADD_FAILURE() << "no exception, expected: " << start;
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(std::string(error.what()).substr(0, start.size()), start);
        EXPECT_EQ(error.GetDetail(), reason) << error.what();
    }
}

// A key type that no class of the program creates.
class Type6Key : public CryptoKey
{
public:
    // Carries an AES type number without being a CryptoKeyAES, which shows that the ciphers go by
    // the key's class and not by its number.
    Type6Key() : CryptoKey(KeyTypeAESAlternative, false) {}
    klhelper::ByteArrayTuple ExportFullKey() const override { return {}; }
    klhelper::ByteArrayTuple ExportEncryptionKey() const override { return {}; }
};

TEST(CipherSymetricAuthenticatedTest, MessageLayoutAndRoundTrip)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    for (const Mode& mode : Modes())
    {
        SCOPED_TRACE(mode.name);
        const auto cipher = mode.make(key);
        EXPECT_EQ(cipher->GetName(), mode.name);
        EXPECT_EQ(cipher->GetIVLength(), mode.nonceLength);
        const klhelper::ByteArrayTuple one = cipher->Encrypt(ToTuple(Bytes{0x42}));
        // One plaintext byte makes 4 + 12 + 1 + 16 = 33 bytes with GCM, 34 with CCM and 37 with
        // EAX. The check is fatal because the next line reads the length field from this buffer.
        ASSERT_EQ(one.Length(), 4 + mode.nonceLength + 1 + 16);
        EXPECT_EQ(klhelper::ReadLE32(one.Data()), mode.nonceLength);
        EXPECT_EQ(ToBytes(cipher->Decrypt(one)), Bytes{0x42});

        const Bytes plaintext = RandomBytes(1000);
        const klhelper::ByteArrayTuple first = cipher->Encrypt(ToTuple(plaintext));
        const klhelper::ByteArrayTuple second = cipher->Encrypt(ToTuple(plaintext));
        // Sealing the same text twice must use two different nonces, since GCM and CCM lose their
        // protection when a nonce repeats under one key. The comparison starts at offset 4 because
        // the length field is equal in both.
        EXPECT_NE(ToHex(first.Data() + 4, mode.nonceLength),
                  ToHex(second.Data() + 4, mode.nonceLength));
        EXPECT_EQ(ToBytes(cipher->Decrypt(first)), plaintext);
        EXPECT_EQ(ToBytes(cipher->Decrypt(second)), plaintext);

        // Empty input gives an empty result with no nonce or tag, and Decrypt accepts that empty
        // message in turn.
        EXPECT_TRUE(cipher->Encrypt(klhelper::ByteArrayTuple()).Empty());
        EXPECT_TRUE(cipher->Decrypt(klhelper::ByteArrayTuple()).Empty());
    }
}

// A message made in a caller's buffer, with the plaintext sealed in its
// place or read from elsewhere, is the message Encrypt makes.
TEST(CipherSymetricAuthenticatedTest, EncryptToSealsInPlaceOrFromElsewhere)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    for (const Mode& mode : Modes())
    {
        SCOPED_TRACE(mode.name);
        const auto cipher = mode.make(key);
        const std::uint32_t prefix = 4 + mode.nonceLength;
        EXPECT_EQ(cipher->GetSealedPrefix(), prefix);
        // 15, 16 and 17 lie around the AES block size; 1037 is 64 blocks and 13 bytes, and 4096 is
        // whole blocks again.
        for (const std::uint32_t length : {1u, 15u, 16u, 17u, 1037u, 4096u})
        {
            SCOPED_TRACE(length);
            const Bytes plaintext = RandomBytes(length);
            const std::uint32_t sealedLength = cipher->GetSealedLength(length);
            // Fatal, because the buffers below take their size from this value. With GCM, 17 bytes
            // give 16 + 17 + 16 = 49.
            ASSERT_EQ(sealedLength, prefix + length + 16);
            ASSERT_EQ(sealedLength, cipher->Encrypt(ToTuple(plaintext)).Length());

            // Guard bytes on both sides catch a write outside the message.
            Bytes inPlace(sealedLength + 2, 0xEE);
            // The message starts at index 1, behind the guard byte, so the plaintext goes to 1 +
            // prefix (17 for GCM). That is exactly where the ciphertext will stand, so source and
            // target overlap completely.
            std::copy(plaintext.begin(), plaintext.end(), inPlace.begin() + 1 + prefix);
            cipher->EncryptTo(inPlace.data() + 1 + prefix, length, inPlace.data() + 1);
            EXPECT_EQ(inPlace.front(), 0xEE);
            EXPECT_EQ(inPlace.back(), 0xEE);
            // Takes off the guard bytes before the message is parsed; with the front one left on,
            // the length field would be read one byte too early.
            const Bytes message(inPlace.begin() + 1, inPlace.end() - 1);
            EXPECT_EQ(klhelper::ReadLE32(message.data()), mode.nonceLength);
            EXPECT_EQ(ToBytes(cipher->Decrypt(ToTuple(message))), plaintext);

            // The same call with a source outside the output buffer, where nothing has been placed
            // beforehand.
            Bytes apart(sealedLength);
            cipher->EncryptTo(plaintext.data(), length, apart.data());
            EXPECT_EQ(ToBytes(cipher->Decrypt(ToTuple(apart))), plaintext);
            // EncryptTo must also pick a new nonce per call, although key and plaintext are the
            // same.
            EXPECT_NE(ToHex(apart.data() + 4, mode.nonceLength),
                      ToHex(message.data() + 4, mode.nonceLength));
        }
        Bytes room(cipher->GetSealedLength(1));
        // Unlike Encrypt, which returns an empty result for empty input, EncryptTo throws on
        // length zero. The buffer has room for one byte, so lack of space is not the cause.
        EXPECT_THROW(cipher->EncryptTo(room.data(), 0, room.data()), CryptoException);
    }
    // CCM's limit holds for a message made in place too.
    const CipherAESCCM ccm(key);
    // One byte more than CCM can seal. The buffer is sized for it, so the exception must come from
    // the length limit.
    Bytes large(ccm.GetSealedLength(65536));
    EXPECT_THROW(ccm.EncryptTo(large.data() + ccm.GetSealedPrefix(), 65536, large.data()),
                 CryptoException);
}

TEST(CipherSymetricAuthenticatedTest, TruncatedAndOversizedNonceFieldsAreRejected)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    for (const Mode& mode : Modes())
    {
        SCOPED_TRACE(mode.name);
        const auto cipher = mode.make(key);
        const std::string tooShort =
            std::string(mode.name) + ": Invalid Ciphertext, error: \"Ciphertext too short\"";
        // Three bytes cannot even hold the nonce length field.
        ExpectError(*cipher, Bytes(3), tooShort, CryptoReasonBadInput);
        // Adding 4 to 0xffffffff wraps to 3 in 32 bits, so a check that summed this way would
        // accept the 44-byte message and read far past its end.
        ExpectError(*cipher, FromHex("ffffffff") + Bytes(40), tooShort, CryptoReasonBadInput);
        // Announces a 13-byte nonce with 12 bytes left, one too few. The error is the same for all
        // three modes, whatever nonce length they use themselves.
        ExpectError(*cipher, FromHex("0d000000") + Bytes(12), tooShort, CryptoReasonBadInput);
    }
}

TEST(CipherSymetricAuthenticatedTest, EveryChangedByteFailsVerification)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    for (const Mode& mode : Modes())
    {
        SCOPED_TRACE(mode.name);
        const auto cipher = mode.make(key);
        const Bytes message = ToBytes(cipher->Encrypt(ToTuple(RandomBytes(20))));
        const std::string failed = std::string(mode.name) + ": Verification Failed!, error: \"";
        // Starts behind the length field, because a change there can be reported as a short
        // ciphertext instead. The rest covers nonce, ciphertext and tag: with GCM, positions 4 to
        // 51 of 52 bytes.
        for (std::size_t position = 4; position < message.size(); ++position)
        {
            SCOPED_TRACE(position);
            Bytes changed = message;
            // Flips a single bit that moves with the position: bit 4 at position 4, bit 1 at
            // position 9. One changed bit must be enough to fail.
            changed[position] ^= static_cast<std::uint8_t>(1u << (position % 8));
            ExpectError(*cipher, changed, failed, CryptoReasonVerifyFailed);
        }
        // An intact message under a different key must look the same to the caller as a damaged
        // one.
        const auto otherKey = mode.make(std::make_shared<CryptoKeyAES>(false));
        ExpectError(*otherKey, message, failed, CryptoReasonVerifyFailed);
        // Cut inside the tag.
        ExpectError(*cipher, Bytes(message.begin(), message.end() - 1), failed,
                    CryptoReasonVerifyFailed);
    }
}

// One object keeps its keyed library objects from message to message; a
// failed message, another key and the way back leave no trace in what it
// writes and reads (checked against fresh objects of each key).
TEST(CipherSymetricAuthenticatedTest, KeptKeyingSurvivesFailuresAndOtherKeys)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    const Bytes otherKey = RandomBytes(32);
    for (const Mode& mode : Modes())
    {
        SCOPED_TRACE(mode.name);
        const auto cipher = mode.make(key);
        // Makes a new object at each call, so what it reads or writes cannot depend on earlier
        // messages.
        const auto fresh = [&] { return mode.make(key); };
        const Bytes plaintext = RandomBytes(300);
        const Bytes message = ToBytes(cipher->Encrypt(ToTuple(plaintext)));
        Bytes changed = message;
        // Damages the last tag byte, so the failure comes at the final check, after the kept
        // object has worked through the whole ciphertext.
        changed.back() ^= 1;
        ExpectError(*cipher, changed, std::string(mode.name) + ": Verification Failed!",
                    CryptoReasonVerifyFailed);
        // Leaves three bytes after the nonce, fewer than a tag. CCM reports this as an error while
        // decrypting, the other two as a failed verification. The name is compared as text because
        // one side is a std::string; two plain char pointers would be compared by address.
        ExpectError(*cipher, Bytes(message.begin(), message.begin() + 4 + mode.nonceLength + 3),
                    std::string(mode.name),
                    mode.name == std::string("CipherAESCCM") ? CryptoReasonWrongKind
                                                             : CryptoReasonVerifyFailed);
        // Neither failure may spoil the object: the message sealed before them must still open.
        EXPECT_EQ(ToBytes(cipher->Decrypt(ToTuple(message))), plaintext);

        // Passes a key that differs from the object's own, so whatever is kept for the own key
        // must not be used here.
        const Bytes sealedWithOther =
            ToBytes(cipher->EncryptWithKey(ToTuple(plaintext), ToTuple(otherKey)));
        // A fresh object confirms that the message was really sealed with the other key and not
        // with the kept one.
        EXPECT_EQ(ToBytes(fresh()->DecryptWithKey(ToTuple(sealedWithOther), ToTuple(otherKey))),
                  plaintext);
        // Decrypt without a key argument must be back on the object's own key, so the other key's
        // message fails. Success here would mean the passed key had stayed in place.
        ExpectError(*cipher, sealedWithOther, std::string(mode.name) + ": Verification Failed!",
                    CryptoReasonVerifyFailed);
        EXPECT_EQ(ToBytes(cipher->DecryptWithKey(ToTuple(sealedWithOther), ToTuple(otherKey))),
                  plaintext);

        // The way back: after two calls with the other key, sealing must again give something a
        // fresh object with the own key can open.
        const Bytes again = ToBytes(cipher->Encrypt(ToTuple(plaintext)));
        EXPECT_EQ(ToBytes(fresh()->Decrypt(ToTuple(again))), plaintext);
        EXPECT_EQ(ToBytes(cipher->Decrypt(ToTuple(message))), plaintext);
    }
}

// One object sealed and opened from several threads at once: a message that
// finds the kept library object busy works on one of its own, and no message
// starts from another's state (each is opened by a fresh object too, and a
// wrong tag among them drops nothing that a later message needs).
TEST(CipherSymetricAuthenticatedTest, OneObjectServesSeveralThreadsAtOnce)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    for (const Mode& mode : Modes())
    {
        SCOPED_TRACE(mode.name);
        const auto cipher = mode.make(key);
        const auto fresh = mode.make(key);
        // 4 threads with 200 messages each make 800 rounds per mode, each with one encryption and
        // three decryptions.
        constexpr int kThreads = 4;
        constexpr int kMessages = 200;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // `t` is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference and outlives the threads, which are joined before this pass
            // of the loop ends.
            threads.emplace_back(
                [&, t]
                {
                    // The lengths are 100, 137, 174 and 211, so text mixed up between threads
                    // would differ in size as well as content.
                    const Bytes plaintext = RandomBytes(100 + 37 * t);
                    for (int i = 0; i < kMessages; ++i)
                    {
                        const klhelper::ByteArrayTuple sealed = cipher->Encrypt(ToTuple(plaintext));
                        Bytes changed = ToBytes(sealed);
                        // Walks backwards through the 16 tag bytes as i grows: the last byte for i
                        // = 0, the first tag byte for i = 15, then the last again.
                        changed[changed.size() - 1 - i % 16] ^= 0x40;
                        try
                        {
                            cipher->Decrypt(ToTuple(changed));
                            // Reached just when the damaged message was accepted; the expected
                            // path is the exception below.
                            ++failures;
                        }
                        catch (const CryptoException&)
                        {
                        }
                        // `fresh` never seals anything, but it too is shared by the threads, so
                        // its decryptions also run at the same time.
                        if (ToBytes(cipher->Decrypt(sealed)) != plaintext ||
                            ToBytes(fresh->Decrypt(sealed)) != plaintext)
                        {
                            ++failures;
                        }
                    }
                });
        }
        for (std::thread& thread : threads)
        {
            // All threads must have ended before the counter is read and before the ciphers they
            // refer to are destroyed.
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0);
    }
}

// Messages whose nonce is complete but whose encrypted part cannot hold the 16-byte tag. They pass
// the length check on the nonce and must then be refused by the mode itself.
TEST(CipherSymetricAuthenticatedTest, EncryptedPartShorterThanTheTag)
{
    const auto key = std::make_shared<CryptoKeyAES>(false);
    const CipherAESGCM gcm(key);
    ExpectError(gcm, Message(Bytes(12, 1), Bytes(15, 2)), "CipherAESGCM: Verification Failed!",
                CryptoReasonVerifyFailed);
    const CipherAESEAX eax(key);
    ExpectError(eax, Message(Bytes(16, 1), Bytes(3, 2)), "CipherAESEAX: Verification Failed!",
                CryptoReasonVerifyFailed);
    // CCM answers with a decryption error and the wrong-kind reason where GCM and EAX report a
    // failed verification. In the second CCM case the 20 bytes have room for a tag, so the 16-byte
    // nonce is the cause: CCM takes 7 to 13 bytes.
    const CipherAESCCM ccm(key);
    ExpectError(ccm, Message(Bytes(13, 1), Bytes(15, 2)),
                "CipherAESCCM: Error Decrypting ciphertext, error: \"", CryptoReasonWrongKind);
    // A nonce length CCM does not take.
    ExpectError(ccm, Message(Bytes(16, 1), Bytes(20, 2)),
                "CipherAESCCM: Error Decrypting ciphertext, error: \"", CryptoReasonWrongKind);
}

// CCM shares 15 bytes between the nonce and the length field. A 13-byte nonce leaves two for the
// length, so 2^16 - 1 = 65535 is the largest plaintext; a longer nonce would lower the limit.
TEST(CipherSymetricAuthenticatedTest, CcmTakesAtMost65535Bytes)
{
    const CipherAESCCM ccm(std::make_shared<CryptoKeyAES>(false));
    const Bytes largest(65535, 0x33);
    const klhelper::ByteArrayTuple message = ccm.Encrypt(ToTuple(largest));
    // 33 is what the format adds with CCM: 4 + 13 + 16.
    EXPECT_EQ(message.Length(), 65535u + 33u);
    EXPECT_EQ(ToBytes(ccm.Decrypt(message)), largest);
    try
    {
        ccm.Encrypt(ToTuple(Bytes(65536, 0x33)));
        ADD_FAILURE() << "65,536 bytes accepted";
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(std::string(error.what())
                      .rfind("CipherAESCCM: Error Encrypting plaintext, error: \"", 0),
                  0u);
        EXPECT_EQ(error.GetDetail(), CryptoReasonWrongKind);
    }
}

TEST(CipherSymetricAuthenticatedTest, OnlyAesKeysAreAccepted)
{
    // An AES type number on a foreign class, a MAC key made from 16 bytes (a valid AES key size),
    // an RSA pair and no key. The null entry must end in the same exception as the others.
    const std::vector<std::shared_ptr<CryptoKey>> keys = {
        std::make_shared<Type6Key>(), std::make_shared<CryptoKeyMAC>(klhelper::ByteArray(16u)),
        kltest::SharedRsaKeyPair(), nullptr};
    for (const Mode& mode : Modes())
    {
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            SCOPED_TRACE(std::string(mode.name) + " key " + std::to_string(i));
            try
            {
                // The result is dropped because the check belongs to construction; no message is
                // needed to trigger it.
                mode.make(keys[i]);
                ADD_FAILURE() << "key accepted";
            }
            catch (const CryptoException& error)
            {
                // The text names the base class whichever mode was requested, while errors from
                // Decrypt start with the mode's own name.
                EXPECT_STREQ(error.what(),
                             "CipherSymetricAuthenticatedBase: Non AES key in AES crypto");
                EXPECT_EQ(error.GetDetail(), CryptoReasonWrongKind);
            }
        }
    }
}

// --- Published vectors -----------------------------------------------------

struct Vector
{
    const char* name;
    std::string key;
    std::string nonce;
    std::string header;
    std::string plaintext;
    std::string sealed;  // ciphertext followed by the tag
    int tagLength;
};

// Runs a vector through the cipher's own library mode objects, which also
// take associated data and other tag lengths than the message format uses.
void CheckWithModeObjects(const CipherSymetricAuthenticatedBase& cipher, const Vector& v)
{
    SCOPED_TRACE(v.name);
    // The cipher supplies just its mode objects here; the key in use comes from the vector, so
    // callers may build the cipher with any AES key.
    const Bytes key = FromHex(v.key), nonce = FromHex(v.nonce), header = FromHex(v.header);
    const Bytes plaintext = FromHex(v.plaintext), sealed = FromHex(v.sealed);
    // Not every mode reads the tag length; the library must not complain then.
    const auto parameters = CryptoPP::MakeParameters(
        CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(nonce.data(), nonce.size()), false)(
        CryptoPP::Name::DigestSize(), v.tagLength, false);

    // Keyed once with the nonce and driven step by step: Crypto++'s one-call
    // EncryptAndAuthenticate resynchronises again, which gives EAX wrong tags.
    const auto encryption = cipher.CreateEncryptionMode();
    // The parameters point at the bytes of `nonce` without copying them, so `nonce` has to stay
    // alive until both SetKey calls are done.
    encryption->SetKey(key.data(), key.size(), parameters);
    // CCM works the lengths into its first block, so they must be known before the header or data
    // goes in. The order from here is fixed: lengths, header, data, tag.
    encryption->SpecifyDataLengths(header.size(), plaintext.size(), 0);
    encryption->Update(header.data(), header.size());
    Bytes out(plaintext.size() + v.tagLength);
    encryption->ProcessString(out.data(), plaintext.data(), plaintext.size());
    // Writes the tag directly behind the ciphertext, which gives the layout of `sealed`, and cuts
    // it to tagLength bytes, such as 8 for the RFC 3610 packets.
    encryption->TruncatedFinal(out.data() + plaintext.size(), v.tagLength);
    EXPECT_EQ(ToHex(out.data(), out.size()), v.sealed);

    const auto decryption = cipher.CreateDecryptionMode();
    decryption->SetKey(key.data(), key.size(), parameters);
    // The second length is that of the ciphertext without the tag, equal to the plaintext size in
    // these modes.
    decryption->SpecifyDataLengths(header.size(), plaintext.size(), 0);
    decryption->Update(header.data(), header.size());
    Bytes recovered(plaintext.size());
    decryption->ProcessString(recovered.data(), sealed.data(), plaintext.size());
    // Comes after the whole ciphertext has been processed, since the tag depends on all of it. The
    // tag starts right behind the ciphertext.
    EXPECT_TRUE(decryption->TruncatedVerify(sealed.data() + plaintext.size(), v.tagLength));
    EXPECT_EQ(recovered, plaintext);
}

// 64 bytes, used whole by cases 3 and 15; case 4 takes the first 120 hex digits, which are 60
// bytes and end in a partial block.
const std::string GcmPlaintext =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";

// McGrew-Viega test cases; those without associated data also go through
// the message format.
TEST(CipherSymetricAuthenticatedTest, GcmMatchesPublishedVectors)
{
    const std::vector<Vector> vectors = {
        {"case 1", std::string(32, '0'), std::string(24, '0'), "", "",
         "58e2fccefa7e3061367f1d57a4e7455a", 16},
        {"case 2", std::string(32, '0'), std::string(24, '0'), "", std::string(32, '0'),
         "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf", 16},
        {"case 3", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "", GcmPlaintext,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985"
         "4d5c2af327cd64a62cf35abd2ba6fab4",
         16},
        {"case 4", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2", GcmPlaintext.substr(0, 120),
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091"
         "5bc94fbc3221a5db94fae95ae7121a47",
         16},
        {"case 13", std::string(64, '0'), std::string(24, '0'), "", "",
         "530f8afbc74536b9a963b4f1c4cb738b", 16},
        {"case 14", std::string(64, '0'), std::string(24, '0'), "", std::string(32, '0'),
         "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919", 16},
        {"case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
         "cafebabefacedbaddecaf888", "", GcmPlaintext,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
         "b094dac5d93471bdec1a502270e3cc6c",
         16},
    };
    const CipherAESGCM cipher(std::make_shared<CryptoKeyAES>(false));
    for (const Vector& v : vectors)
    {
        CheckWithModeObjects(cipher, v);
        // The message format carries no associated data, so case 4, the one with a header, stops
        // at the mode objects.
        if (v.header.empty())
        {
            SCOPED_TRACE(std::string(v.name) + " as a message");
            const Bytes message = Message(FromHex(v.nonce), FromHex(v.sealed));
            // The vector's key, of 16 or 32 bytes, is passed with the call and replaces the
            // cipher's own. In case 1 the message is 4 + 12 + 16 bytes and must open to an empty
            // plaintext.
            EXPECT_EQ(ToHex(cipher.DecryptWithKey(ToTuple(message), ToTuple(FromHex(v.key)))),
                      v.plaintext);
        }
    }
}

// RFC 3610 packet vectors 1 to 3 (8-byte header, 8-byte tag).
TEST(CipherSymetricAuthenticatedTest, CcmMatchesRfc3610Vectors)
{
    const std::string key = "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf";
    // The packets are cut from this string by hex digits: the first 16 are the 8-byte header, and
    // the next 46, 48 or 50 are plaintexts of 23, 24 or 25 bytes. The last cut ends exactly at the
    // end of the string.
    const std::string packet = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";
    const std::vector<Vector> vectors = {
        {"packet 1", key, "00000003020100a0a1a2a3a4a5", packet.substr(0, 16), packet.substr(16, 46),
         "588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0", 8},
        {"packet 2", key, "00000004030201a0a1a2a3a4a5", packet.substr(0, 16), packet.substr(16, 48),
         "72c91a36e135f8cf291ca894085c87e3cc15c439c9e43a3ba091d56e10400916", 8},
        {"packet 3", key, "00000005040302a0a1a2a3a4a5", packet.substr(0, 16), packet.substr(16, 50),
         "51b1e5f44a197d1da46b0f8e2d282ae871e838bb64da8596574adaa76fbd9fb0c5", 8},
    };
    const CipherAESCCM cipher(std::make_shared<CryptoKeyAES>(false));
    for (const Vector& v : vectors)
    {
        // These vectors cannot go through Decrypt, as they have a header and an 8-byte tag.
        CheckWithModeObjects(cipher, v);
    }
}

// Vectors of the EAX paper (Bellare, Rogaway, Wagner), full 16-byte tags.
TEST(CipherSymetricAuthenticatedTest, EaxMatchesPaperVectors)
{
    // Every vector here has a header, so they too run on the mode objects alone. The first has no
    // plaintext, which leaves just the tag in `sealed`.
    const std::vector<Vector> vectors = {
        {"1", "233952dee4d5ed5f9b9c6d6ff80ff478", "62ec67f9c3a4a407fcb2a8c49031a8b3",
         "6bfb914fd07eae6b", "", "e037830e8389f27b025a2d6527e79d01", 16},
        {"2", "91945d3f4dcbee0bf45ef52255f095a4", "becaf043b0a23d843194ba972c66debd",
         "fa3bfd4806eb53fa", "f7fb", "19dd5c4c9331049d0bdab0277408f67967e5", 16},
        {"3", "01f74ad64077f2e704c0f60ada3dd523", "70c3db4f0d26368400a10ed05d2bff5e",
         "234a3463c1264ac6", "1a47cb4933", "d851d5bae03a59f238a23e39199dc9266626c40f80", 16},
        {"4", "d07cf6cbb7f313bdde66b727afd3c5e8", "8408dfff3c1a2b1292dc199e46b7d617",
         "33cce2eabff5a79d", "481c9e39b1", "632a9d131ad4c168a4225d8e1ff755939974a7bede", 16},
        {"5", "35b6d0580005bbc12b0587124557d2c2", "fdb6b06676eedc5c61d74276e1f8e816",
         "aeb96eaebe2970e9", "40d0c07da5e4", "071dfe16c675cb0677e536f73afe6a14b74ee49844dd", 16},
    };
    const CipherAESEAX cipher(std::make_shared<CryptoKeyAES>(false));
    for (const Vector& v : vectors)
    {
        CheckWithModeObjects(cipher, v);
    }
}

TEST(CipherSymetricAuthenticatedTest, GcmTakesTheNonceLengthFromTheMessage)
{
    // `sealed` stays empty because the test computes it below. The 32 hex digits of the nonce make
    // 16 bytes, where Encrypt would use 12.
    const Vector v = {"case 2 with 16-byte nonce",
                      std::string(32, '0'),
                      std::string(32, '0'),
                      "",
                      std::string(32, '0'),
                      "",
                      16};
    const CipherAESGCM cipher(std::make_shared<CryptoKeyAES>(false));
    const Bytes key = FromHex(v.key), nonce = FromHex(v.nonce), plaintext = FromHex(v.plaintext);
    const auto mode = cipher.CreateEncryptionMode();
    mode->SetKeyWithIV(key.data(), key.size(), nonce.data(), nonce.size());
    Bytes sealed(plaintext.size() + 16);
    // The one-call form sets the nonce a second time, which does no harm with GCM. The tag goes
    // right behind the 16 bytes of ciphertext, as the message format wants it.
    mode->EncryptAndAuthenticate(sealed.data(), sealed.data() + plaintext.size(), 16, nonce.data(),
                                 16, nullptr, 0, plaintext.data(), plaintext.size());
    // Opens only if the cipher takes the nonce length from the message field and not from
    // GetIVLength, which is 12.
    EXPECT_EQ(ToBytes(cipher.DecryptWithKey(ToTuple(Message(nonce, sealed)), ToTuple(key))),
              plaintext);
}

// What python's "cryptography" class (an expression of the key `k`) makes of
// a message in the ciphers' format: the plaintext in hex and a line end, or
// empty when python failed.
std::string PythonDecrypt(const std::string& pythonClass, const Bytes& key, const Bytes& message)
{
    // The script parses the format on its own: n from the first four bytes, the nonce up to 4 + n,
    // the rest as ciphertext with tag. None stands for no associated data. A failed run gives an
    // empty string, which cannot match the expected text because that ends in a line end.
    const std::optional<std::string> decrypt = kltest::RunPython(
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM,AESCCM;"
        "k=bytes.fromhex('" +
        ToHex(key.data(), key.size()) + "');m=bytes.fromhex('" +
        ToHex(message.data(), message.size()) +
        "');n=int.from_bytes(m[:4],'little');"
        "print(" +
        pythonClass + ".decrypt(m[4:4+n],m[4+n:],None).hex())");
    return decrypt.value_or(std::string());
}

// python's "cryptography" package decrypts what GCM and CCM write, and the
// ciphers decrypt what it writes.
TEST(CipherSymetricAuthenticatedTest, InteroperatesWithPythonCryptography)
{
    if (!kltest::PythonCryptographyAvailable())
    {
        GTEST_SKIP() << "python3 with the cryptography package is not installed; AEAD "
                        "cross-check skipped";
    }
    struct Case
    {
        std::unique_ptr<CipherSymetricAuthenticatedBase> cipher;
        std::string pythonClass;
        std::size_t nonceLength;
    };
    // Runs with AES-128 and AES-256 keys.
    for (const std::size_t keyLength : {16, 32})
    {
        const Bytes key = RandomBytes(keyLength);
        const auto keyObject = std::make_shared<CryptoKeyAES>(
            false, ToTuple(key + Bytes(32, 0)));  // the key object only decides the type
        // The nonce lengths match those in Modes(), and the 16 passed to AESCCM is the tag length
        // in bytes that the format uses.
        Case cases[] = {{std::make_unique<CipherAESGCM>(keyObject), "AESGCM(k)", 12},
                        {std::make_unique<CipherAESCCM>(keyObject), "AESCCM(k,16)", 13}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.pythonClass + " key " + std::to_string(keyLength));
            const Bytes plaintext = RandomBytes(77);
            const Bytes message =
                ToBytes(c.cipher->EncryptWithKey(ToTuple(plaintext), ToTuple(key)));
            EXPECT_EQ(PythonDecrypt(c.pythonClass, key, message),
                      ToHex(plaintext.data(), plaintext.size()) + "\n");

            // python's encrypt takes the nonce as an argument and does not return it, so it is
            // chosen here and placed in the message afterwards.
            const Bytes nonce = RandomBytes(c.nonceLength);
            const std::string sealScript =
                "from cryptography.hazmat.primitives.ciphers.aead import AESGCM,AESCCM;"
                "k=bytes.fromhex('" +
                ToHex(key.data(), key.size()) +
                "');"
                "print(" +
                c.pythonClass + ".encrypt(bytes.fromhex('" + ToHex(nonce.data(), nonce.size()) +
                "'),bytes.fromhex('" + ToHex(plaintext.data(), plaintext.size()) +
                "'),None).hex())";
            const std::optional<std::string> seal = kltest::RunPython(sealScript);
            // Fatal, because the next line reads the output.
            ASSERT_TRUE(seal.has_value());
            // Cuts off the line end that print adds, leaving plain hex. 77 plaintext bytes come
            // back as 93 with the tag, and Message puts the length and nonce in front.
            const Bytes theirs = Message(nonce, FromHex(seal->substr(0, seal->size() - 1)));
            EXPECT_EQ(ToBytes(c.cipher->DecryptWithKey(ToTuple(theirs), ToTuple(key))), plaintext);

            // A message sealed in place, with the key object's own bytes.
            const Bytes objectKey = ToBytes(keyObject->GetKeyBytes());
            const std::uint32_t prefix = c.cipher->GetSealedPrefix();
            Bytes inPlace(c.cipher->GetSealedLength(static_cast<std::uint32_t>(plaintext.size())));
            std::copy(plaintext.begin(), plaintext.end(), inPlace.begin() + prefix);
            // EncryptTo has no key argument and seals with the key object's bytes, so python is
            // given `objectKey` below and not `key`.
            c.cipher->EncryptTo(inPlace.data() + prefix,
                                static_cast<std::uint32_t>(plaintext.size()), inPlace.data());
            EXPECT_EQ(PythonDecrypt(c.pythonClass, objectKey, inPlace),
                      ToHex(plaintext.data(), plaintext.size()) + "\n");
        }
    }
}

}  // namespace

/*
 * Checks RSA encryption, signing, key import and export, and the decryption of contact-list
 * commands, both against the class itself and against the openssl program. The private keys are
 * static state of CEncryption, shared by every test in the process, while partner keys live in
 * each object. Most round trips go through a partner loaded with this machine's own public keys,
 * so one process plays both ends. Some tests replace the static keys and leave them replaced, so a
 * test must read the current keys through the helpers instead of keeping copies from an earlier
 * one. Buffers are worked on in place, with a length that goes in as input size and comes back as
 * output size.
 */
#include "crypto/legacy/CEncryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>

#include "core/bytes/ValueSerialization.h"
#include "crypto/ciphers/AesCbc.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using klhelper::CEncryption;
using kltest::Bytes;

// 20 bytes of header fields followed by a 128-byte modulus for a 1024-bit key: 20 + 128 = 148.
constexpr std::uint32_t kPublicBlobSize = 148;

// Since 7 is odd, i * 7 runs through all 256 byte values before it repeats, and i >> 8 shifts each
// following run by one. With seed 1, index 0 gives 1 and index 256 gives 2, so blocks that were
// swapped or written twice show up in a comparison.
Bytes SeededPattern(std::size_t size, std::uint8_t seed = 1)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

// Index 0 selects the key exchange key and 1 the signature key. The blob is read from the static
// keys at the time of the call, so it changes after SetPrivateKeys.
Bytes OwnPublicKeyBlob(int which)
{
    Bytes blob(kPublicBlobSize);
    std::uint32_t length = kPublicBlobSize;
    EXPECT_TRUE(CEncryption::GetPublicKeyBlob(which, blob.data(), length));
    return blob;
}

// The length goes in as the capacity and comes back as the size of the DER data, to which the
// vector is then cut. The capacity is far above what a 1024-bit key needs, because a buffer of
// exactly the exported size is refused, as PrivateKeysExportAndReload checks.
Bytes OwnPrivateKey(int which)
{
    Bytes der(4096);
    std::uint32_t length = static_cast<std::uint32_t>(der.size());
    EXPECT_TRUE(CEncryption::GetPrivateKey(which, der.data(), length));
    der.resize(length);
    return der;
}

// A partner whose keys are this machine's own, so that what it encrypts and
// what this machine signs can be checked here.
CEncryption LoopbackPartner()
{
    // The partner gets the public halves as they are now. One built before the private keys are
    // replaced no longer matches them, so build it after any SetPrivateKeys call.
    CEncryption partner;
    const Bytes keyExchange = OwnPublicKeyBlob(0);
    const Bytes signature = OwnPublicKeyBlob(1);
    // The EXPECT form is needed here: ASSERT macros return without a value and do not compile in a
    // function that returns an object.
    EXPECT_TRUE(partner.SetPartnerPublicKey(keyExchange.data(), kPublicBlobSize));
    EXPECT_TRUE(partner.SetPartnerSignatureKey(signature.data(), kPublicBlobSize));
    return partner;
}

// CryptoAPI stores RSA numbers with the least significant byte first, openssl with the most
// significant first. This turns one such number round in either direction; a buffer of several
// blocks must be reversed block by block, or the order of the blocks would be reversed too.
Bytes Reversed(const std::uint8_t* bytes, std::size_t length)
{
    return Bytes(std::reverse_iterator<const std::uint8_t*>(bytes + length),
                 std::reverse_iterator<const std::uint8_t*>(bytes));
}

// The CRC-32 of zlib, PNG and Ethernet bit by bit (reflected polynomial
// 0xEDB88320, initial value and final inversion 0xFFFFFFFF): the checksum of
// encrypted contact-list commands, as the command cutting writes it.
std::uint32_t ReferenceCrc32(const std::uint8_t* bytes, std::size_t length)
{
    // With no input the loop is skipped and the final inversion turns 0xFFFFFFFF into 0, the value
    // DeCryptBCommandOfEmptyAesBody relies on.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
        {
            // One division step in reflected form: the bit shifted out at the low end decides
            // whether the polynomial is applied. The low bit must be tested on the old value,
            // which this single expression does.
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// The fixture holds no state of its own; what the tests share are the static keys. After
// KeysMadeByOpenSslLoadAndInteroperate they are openssl's, and after PrivateKeysExportAndReload
// they are swapped, so tests may not depend on which pair is loaded.
class CEncryptionTest : public ::testing::Test
{
protected:
    // googletest runs this once before the first test of the suite, not before each one, so a key
    // change made by one test is not undone for the next.
    static void SetUpTestSuite() { CEncryption::GeneratePrivateKeys(); }
};

// Has openssl undo what RSAEncrypt did, which proves the padding and byte order independently of
// RSADecrypt. 300 bytes make three blocks of 117, 117 and 66 bytes, since PKCS#1 v1.5 padding
// takes at least 11 of the 128 bytes.
TEST_F(CEncryptionTest, CiphertextBlocksDecryptWithOpenSslOnceUnreversed)
{
    KL_SKIP_WITHOUT_OPENSSL();
    kltest::TempDir dir;
    kltest::WriteFile(dir.File("own.der"), OwnPrivateKey(0));
    ASSERT_EQ(kltest::RunOpenSsl({"pkey", "-inform", "DER", "-in", dir.File("own.der"), "-noout"})
                  .exitStatus,
              0)
        << "the exported key is not PKCS#8 DER";

    const Bytes plaintext = SeededPattern(300);
    // Encryption happens in place and grows the data from 300 to 384 bytes, so the buffer must be
    // larger than the plaintext. The last argument of RSAEncrypt states that capacity.
    Bytes buffer(1024);
    std::copy(plaintext.begin(), plaintext.end(), buffer.begin());
    std::uint32_t length = 300;
    ASSERT_TRUE(LoopbackPartner().RSAEncrypt(buffer.data(), length, 1024));
    ASSERT_EQ(length, 3u * 128u);

    Bytes recovered;
    for (std::uint32_t block = 0; block < 3; ++block)
    {
        // Each 128-byte block is a number of its own, so each is reversed separately and its
        // position in the message is kept.
        kltest::WriteFile(dir.File("block"), Reversed(buffer.data() + block * 128, 128));
        ASSERT_EQ(kltest::RunOpenSsl({"pkeyutl", "-decrypt", "-keyform", "DER", "-inkey",
                                      dir.File("own.der"), "-pkeyopt", "rsa_padding_mode:pkcs1",
                                      "-in", dir.File("block"), "-out", dir.File("plain")})
                      .exitStatus,
                  0);
        const Bytes piece = kltest::ReadFile(dir.File("plain"));
        // The first two blocks are full; the third holds what 2 * 117 = 234 bytes leave over, here
        // 66.
        EXPECT_EQ(piece.size(), block < 2 ? 117u : 300u - 234u);
        recovered.insert(recovered.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(recovered, plaintext);
}

// Covers the opposite direction: keys, ciphertext and signatures made by openssl must be accepted
// here. It replaces the static private keys, and they stay replaced when the test ends.
TEST_F(CEncryptionTest, KeysMadeByOpenSslLoadAndInteroperate)
{
    KL_SKIP_WITHOUT_OPENSSL();
    kltest::TempDir dir;
    for (const char* name : {"kx", "sig"})
    {
        const std::string pem = dir.File(std::string(name) + ".pem");
        ASSERT_EQ(kltest::RunOpenSsl({"genpkey", "-algorithm", "RSA", "-pkeyopt",
                                      "rsa_keygen_bits:1024", "-out", pem})
                      .exitStatus,
                  0);
        // The generated PEM key is rewritten as unencrypted PKCS#8 DER, the form SetPrivateKeys
        // loads here and GetPrivateKey exports.
        ASSERT_EQ(kltest::RunOpenSsl({"pkcs8", "-topk8", "-nocrypt", "-in", pem, "-outform", "DER",
                                      "-out", dir.File(std::string(name) + ".der")})
                      .exitStatus,
                  0);
        ASSERT_EQ(kltest::RunOpenSsl({"rsa", "-in", pem, "-pubout", "-outform", "MSBLOB", "-out",
                                      dir.File(std::string(name) + ".blob")})
                      .exitStatus,
                  0);
    }
    const Bytes kx = kltest::ReadFile(dir.File("kx.der"));
    const Bytes sig = kltest::ReadFile(dir.File("sig.der"));
    // The key exchange key comes first and the signature key second, matching indexes 0 and 1 of
    // the getters. Everything below, LoopbackPartner included, works with these keys.
    ASSERT_TRUE(CEncryption::SetPrivateKeys(kx.data(), static_cast<std::uint32_t>(kx.size()),
                                            sig.data(), static_cast<std::uint32_t>(sig.size())));

    // Our blobs equal openssl's apart from the signature key's algorithm field.
    EXPECT_EQ(OwnPublicKeyBlob(0), kltest::ReadFile(dir.File("kx.blob")));
    Bytes expectedSignatureBlob = kltest::ReadFile(dir.File("sig.blob"));
    ASSERT_EQ(expectedSignatureBlob.size(), kPublicBlobSize);
    // Byte 5 is the high byte of the little-endian algorithm number at offset 4. openssl writes
    // 0xA400 (RSA key exchange) for any RSA key, while the signature blob here carries 0x2400 (RSA
    // signature), so only this byte is patched before comparing.
    EXPECT_EQ(expectedSignatureBlob[5], 0xA4);
    expectedSignatureBlob[5] = 0x24;
    EXPECT_EQ(OwnPublicKeyBlob(1), expectedSignatureBlob);

    // What openssl encrypts for us decrypts here once put in CryptoAPI order.
    const Bytes secret = SeededPattern(100, 9);
    kltest::WriteFile(dir.File("secret"), secret);
    ASSERT_EQ(kltest::RunOpenSsl({"pkeyutl", "-encrypt", "-inkey", dir.File("kx.pem"), "-pkeyopt",
                                  "rsa_padding_mode:pkcs1", "-in", dir.File("secret"), "-out",
                                  dir.File("secret.enc")})
                  .exitStatus,
              0);
    const Bytes encrypted = kltest::ReadFile(dir.File("secret.enc"));
    // 100 bytes fit in one block, so the file is a single 128-byte number and can be reversed as a
    // whole.
    Bytes buffer = Reversed(encrypted.data(), encrypted.size());
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    // Decrypts in place; the length drops from 128 to 100, and the bytes after it are cut off
    // before the comparison.
    ASSERT_TRUE(CEncryption::RSADecrypt(buffer.data(), length));
    buffer.resize(length);
    EXPECT_EQ(buffer, secret);

    // Signatures: ours verify in openssl, openssl's verify here.
    const Bytes data = SeededPattern(500, 3);
    kltest::WriteFile(dir.File("data"), data);
    Bytes signature(128);
    std::uint32_t signatureLength = 128;
    ASSERT_TRUE(CEncryption::CreateSignature(data.data(), 500, signature.data(), signatureLength));
    ASSERT_EQ(signatureLength, 128u);
    // A signature is one RSA number as well, so it needs the same reversal as a ciphertext block
    // before openssl can read it.
    kltest::WriteFile(dir.File("ours.sig"), Reversed(signature.data(), 128));
    // Rewrites the public blob as a PEM public key for the dgst command to verify with.
    ASSERT_EQ(kltest::RunOpenSsl({"rsa", "-pubin", "-inform", "MSBLOB", "-in", dir.File("sig.blob"),
                                  "-pubout", "-out", dir.File("sig.pub")})
                  .exitStatus,
              0);
    // The -md5 option must match the hash CreateSignature uses; with another digest the same
    // signature would not verify.
    EXPECT_EQ(kltest::RunOpenSsl({"dgst", "-md5", "-verify", dir.File("sig.pub"), "-signature",
                                  dir.File("ours.sig"), dir.File("data")})
                  .exitStatus,
              0);
    ASSERT_EQ(kltest::RunOpenSsl({"dgst", "-md5", "-sign", dir.File("sig.pem"), "-out",
                                  dir.File("theirs.sig"), dir.File("data")})
                  .exitStatus,
              0);
    const Bytes theirs = kltest::ReadFile(dir.File("theirs.sig"));
    const Bytes theirsCryptoApi = Reversed(theirs.data(), theirs.size());
    // The partner is built only now, after the keys were replaced, so it holds the public half of
    // the openssl key that signed the data.
    EXPECT_TRUE(LoopbackPartner().VerifySignature(data.data(), 500, theirsCryptoApi.data(),
                                                  static_cast<std::uint32_t>(theirs.size())));
}

// Compares the private and the public export of one key by modulus, then tries the built-in
// partner keys.
TEST_F(CEncryptionTest, ExportedBlobsAndDeploymentBlobsLoadInOpenSsl)
{
    KL_SKIP_WITHOUT_OPENSSL();
    kltest::TempDir dir;
    kltest::WriteFile(dir.File("own.der"), OwnPrivateKey(1));
    const kltest::ProcessResult ownModulus = kltest::RunOpenSsl(
        {"rsa", "-inform", "DER", "-in", dir.File("own.der"), "-noout", "-modulus"});
    ASSERT_EQ(ownModulus.exitStatus, 0);
    kltest::WriteFile(dir.File("own.blob"), OwnPublicKeyBlob(1));
    const kltest::ProcessResult blobModulus = kltest::RunOpenSsl(
        {"rsa", "-pubin", "-inform", "MSBLOB", "-in", dir.File("own.blob"), "-noout", "-modulus"});
    ASSERT_EQ(blobModulus.exitStatus, 0);
    // Both commands print the modulus as the same line of hexadecimal text, so equal output means
    // that the two exports belong to one key pair.
    EXPECT_EQ(blobModulus.output, ownModulus.output);

    // Both sets of built-in keys must import and encrypt. There is no round trip here, only the
    // check that 50 bytes become one block of 128.
    for (const bool testServers : {false, true})
    {
        CEncryption master;
        EXPECT_TRUE(master.SetBuiltInPartnerKeys(testServers));
        Bytes buffer(256, 0x41);
        std::uint32_t length = 50;
        EXPECT_TRUE(master.RSAEncrypt(buffer.data(), length, 256));
        EXPECT_EQ(length, 128u);
    }
}

// Encrypts 100 KB in one call and decrypts it again, with no spare room in the buffer.
TEST_F(CEncryptionTest, CommandSizedPlaintextRoundTripsInBlocks)
{
    const CEncryption partner = LoopbackPartner();
    const Bytes plaintext = SeededPattern(100 * 1024);
    // Rounds up: 102,400 / 117 is a little over 875, and (102,400 + 116) / 117 gives 876 blocks.
    // The last one holds just 25 bytes.
    const std::uint32_t blocks = (100 * 1024 + 116) / 117;
    // Exactly 876 * 128 = 112,128 bytes. Ciphertext grows by 11 bytes per full block within the
    // same buffer, so an implementation that wrote a block over plaintext it had not read yet
    // would fail the comparison.
    Bytes buffer(blocks * 128);
    std::copy(plaintext.begin(), plaintext.end(), buffer.begin());
    std::uint32_t length = static_cast<std::uint32_t>(plaintext.size());
    ASSERT_TRUE(
        partner.RSAEncrypt(buffer.data(), length, static_cast<std::uint32_t>(buffer.size())));
    ASSERT_EQ(length, blocks * 128);
    ASSERT_TRUE(CEncryption::RSADecrypt(buffer.data(), length));
    buffer.resize(length);
    EXPECT_EQ(buffer, plaintext);
}

// A refused call must leave the caller with its plaintext and length as they were, so that both
// can still be used.
TEST_F(CEncryptionTest, RSAEncryptRefusalsKeepTheLengthAndBuffer)
{
    Bytes evenModulusBlob = OwnPublicKeyBlob(0);
    // An RSA modulus is the product of two odd primes and therefore odd. The number is stored
    // least significant byte first from offset 20, so clearing the low bit of that byte makes it
    // even and the import must refuse it.
    evenModulusBlob[20] &= 0xFE;  // least significant byte of the modulus
    CEncryption refusedKey;
    EXPECT_FALSE(refusedKey.SetPartnerPublicKey(evenModulusBlob.data(), kPublicBlobSize));

    struct Case
    {
        const char* name;
        CEncryption partner;
        std::uint32_t plaintextLength;
        std::uint32_t capacity;
    };
    // One block needs 128 bytes, so 127 is too few. 118 bytes of plaintext need two blocks, or 256
    // bytes, so 255 is one short even though the first block would fit.
    const Case cases[] = {
        {"no partner key", CEncryption(), 10, 1024},
        {"refused partner key", refusedKey, 10, 1024},
        {"one byte short for one block", LoopbackPartner(), 10, 127},
        {"room for one of two blocks", LoopbackPartner(), 118, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes buffer = SeededPattern(1024);
        const Bytes before = buffer;
        std::uint32_t length = c.plaintextLength;
        EXPECT_FALSE(c.partner.RSAEncrypt(buffer.data(), length, c.capacity));
        EXPECT_EQ(length, c.plaintextLength);
        // Compares the whole buffer, not just the plaintext. In the two-block case this shows that
        // the capacity is checked before the first block is written.
        EXPECT_EQ(buffer, before);
    }
}

TEST_F(CEncryptionTest, RSADecryptRefusesBadCiphertext)
{
    const CEncryption partner = LoopbackPartner();
    Bytes buffer = SeededPattern(512);
    std::uint32_t length = 200;
    ASSERT_TRUE(partner.RSAEncrypt(buffer.data(), length, 512));

    // A short last block (here the number 1, which never decrypts to valid
    // padding) and a block of zeros are refused.
    Bytes shortLastBlock(buffer.begin(), buffer.begin() + 129);
    // The 129 bytes are one valid block and a last block of a single byte. 1 raised to any power
    // is 1, so it decrypts to a block without the 00 02 start that PKCS#1 encryption padding
    // needs.
    shortLastBlock[128] = 0x01;
    std::uint32_t shortLength = 129;
    EXPECT_FALSE(CEncryption::RSADecrypt(shortLastBlock.data(), shortLength));
    // The first block alone would decrypt, yet the failure of the second refuses the whole message
    // and the length stays as passed.
    EXPECT_EQ(shortLength, 129u);

    // Zero to any power stays zero, so this block also decrypts to something without valid
    // padding.
    Bytes zeros(128, 0);
    std::uint32_t zerosLength = 128;
    EXPECT_FALSE(CEncryption::RSADecrypt(zeros.data(), zerosLength));
}

// The signature must survive a check unchanged, because callers may check it again or pass it on.
// The test goes on to altered data, a shortened signature, a partner without a key and a buffer
// that is too small.
TEST_F(CEncryptionTest, VerifySignatureLeavesTheCallersSignatureIntact)
{
    const Bytes data = SeededPattern(64);
    Bytes signature(128);
    std::uint32_t length = 128;
    ASSERT_TRUE(CEncryption::CreateSignature(data.data(), 64, signature.data(), length));
    const Bytes before = signature;
    const CEncryption partner = LoopbackPartner();
    EXPECT_TRUE(partner.VerifySignature(data.data(), 64, signature.data(), length));
    EXPECT_EQ(signature, before);
    // A second check of the same message still passes.
    EXPECT_TRUE(partner.VerifySignature(data.data(), 64, signature.data(), length));

    Bytes otherData = data;
    otherData[0] ^= 1;
    EXPECT_FALSE(partner.VerifySignature(otherData.data(), 64, signature.data(), length));
    // A signature one byte short. Cutting its least significant byte changes
    // its value; cutting the most significant one would not when that byte
    // is zero (one signature in 256).
    EXPECT_FALSE(partner.VerifySignature(data.data(), 64, signature.data() + 1, 127));
    EXPECT_FALSE(CEncryption().VerifySignature(data.data(), 64, signature.data(), length));

    Bytes small(127);
    std::uint32_t smallLength = 127;
    EXPECT_FALSE(CEncryption::CreateSignature(data.data(), 64, small.data(), smallLength));
    // A refused CreateSignature sets the length to 0, unlike RSAEncrypt, which keeps it. Callers
    // must set it again before they retry.
    EXPECT_EQ(smallLength, 0u);
}

// The message is a 32-bit length n, n bytes of ciphertext, a 32-bit length m and m bytes of
// signature, with both lengths little-endian.
TEST_F(CEncryptionTest, EncryptAndSignMessageLayout)
{
    const CEncryption partner = LoopbackPartner();
    struct Case
    {
        std::uint32_t plaintextLength;
        std::uint32_t expectedN;
    };
    // The sizes sit on both sides of the 117-byte block limit: 117 bytes still make one block, 118
    // make two.
    for (const Case c : {Case{117, 128}, Case{118, 256}, Case{1, 128}})
    {
        SCOPED_TRACE(c.plaintextLength);
        const Bytes plaintext = SeededPattern(c.plaintextLength);
        Bytes buffer(1024);
        std::copy(plaintext.begin(), plaintext.end(), buffer.begin());
        std::uint32_t length = c.plaintextLength;
        ASSERT_EQ(partner.EncryptAndSign(buffer.data(), length, 1024),
                  CEncryption::EncryptedAndSigned);
        // 136 is the two 4-byte length fields plus the 128-byte signature. For 117 bytes the
        // message is 128 + 136 = 264 bytes long, for 118 it is 392.
        EXPECT_EQ(length, c.expectedN + 136);
        EXPECT_EQ(klhelper::ReadLE32(buffer.data()), c.expectedN);
        EXPECT_EQ(klhelper::ReadLE32(buffer.data() + 4 + c.expectedN), 128u);

        ASSERT_EQ(partner.DecryptAndVerifySign(buffer.data(), length, true),
                  CEncryption::Decrypted);
        // Decryption puts the plaintext at the very start of the buffer, over the field that held
        // n, and sets the length to the plaintext size.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), plaintext);
    }
}

TEST_F(CEncryptionTest, EncryptAndSignEdgeCases)
{
    const CEncryption partner = LoopbackPartner();
    Bytes buffer = SeededPattern(64);
    const Bytes before = buffer;
    std::uint32_t length = 61;
    // The buffer has no room for even one block after the length field, so the call fails before
    // it moves or changes the plaintext.
    EXPECT_EQ(partner.EncryptAndSign(buffer.data(), length, 64), CEncryption::EncryptionFailed);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(length, 61u);

    // Room for the ciphertext but not for the signature.
    Bytes tight(200);
    // The length field and one block take 132 of the 200 bytes. The 68 left cannot hold the 4 +
    // 128 bytes of the signature part, which gives a different result code from a failed
    // encryption.
    length = 10;
    EXPECT_EQ(partner.EncryptAndSign(tight.data(), length, 200), CEncryption::SigningFailed);

    Bytes empty(256);
    length = 0;
    // Empty input is signed but produces no block, so n is 0 and the message is 4 + 0 + 4 + 128 =
    // 136 bytes. The reader refuses n = 0, so an empty message does not make the round trip.
    ASSERT_EQ(partner.EncryptAndSign(empty.data(), length, 256), CEncryption::EncryptedAndSigned);
    EXPECT_EQ(length, 136u);
    EXPECT_EQ(klhelper::ReadLE32(empty.data()), 0u);
    EXPECT_EQ(partner.DecryptAndVerifySign(empty.data(), length, true),
              CEncryption::MessageRejected);
}

TEST_F(CEncryptionTest, DecryptAndVerifySignRejectsMalformedMessages)
{
    const CEncryption partner = LoopbackPartner();
    Bytes message(512);
    std::uint32_t messageLength = 50;
    ASSERT_EQ(partner.EncryptAndSign(message.data(), messageLength, 512),
              CEncryption::EncryptedAndSigned);
    message.resize(messageLength);  // 4 + 128 + 4 + 128

    // Returns a function that overwrites one length field of a message. The offset and value are
    // captured by copy, since the function runs after setU32 has returned.
    const auto setU32 = [](std::size_t offset, std::uint32_t value)
    { return [=](Bytes& m) { klhelper::WriteLE32(m.data() + offset, value); }; };
    const auto flipByte = [](std::size_t offset) { return [=](Bytes& m) { m[offset] ^= 0x01; }; };
    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> tamper;
        std::uint32_t length;  // message length handed in
    };
    // In the 264-byte message n may be at most 260, so 261 passes the end. With 257 only 3 bytes
    // follow the ciphertext, too few for m. m sits at 132 with 128 bytes after it, so 129 is too
    // many. Offset 10 lies in the ciphertext and 200 in the signature, which starts at 136.
    const Case cases[] = {
        {"shorter than the length field", [](Bytes&) {}, 3},
        {"n is zero", setU32(0, 0), 264},
        {"n passes the end", setU32(0, 261), 264},
        {"no room for m", setU32(0, 257), 264},
        {"m passes the end", setU32(132, 129), 264},
        {"ciphertext changed", flipByte(10), 264},
        {"signature changed", flipByte(200), 264},
        {"message cut short", [](Bytes&) {}, 263},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a new copy, because both the change and the decryption write into
        // the buffer.
        Bytes buffer = message;
        c.tamper(buffer);
        std::uint32_t length = c.length;
        EXPECT_EQ(partner.DecryptAndVerifySign(buffer.data(), length, true),
                  CEncryption::MessageRejected);
    }

    // Without verification the signature is not looked at.
    Bytes wrongSignature = message;
    // The same change as in the table above, but the last argument is now false, so the message is
    // decrypted and its signature is ignored.
    wrongSignature[200] ^= 0x01;
    std::uint32_t length = messageLength;
    EXPECT_EQ(partner.DecryptAndVerifySign(wrongSignature.data(), length, false),
              CEncryption::Decrypted);
    EXPECT_EQ(length, 50u);
}

TEST_F(CEncryptionTest, PublicKeyBlobLayoutAndChecksum)
{
    Bytes blob(kPublicBlobSize);
    std::uint32_t length = kPublicBlobSize - 1;
    EXPECT_FALSE(CEncryption::GetPublicKeyBlob(0, blob.data(), length));
    // One byte too few is refused, and the length keeps the value that was passed in.
    EXPECT_EQ(length, kPublicBlobSize - 1);

    std::uint32_t checksum = 0;
    for (const int which : {0, 1})
    {
        SCOPED_TRACE(which);
        length = kPublicBlobSize;
        ASSERT_TRUE(CEncryption::GetPublicKeyBlob(which, blob.data(), length));
        EXPECT_EQ(length, kPublicBlobSize);
        EXPECT_EQ(blob[0], 6);
        EXPECT_EQ(blob[1], 2);
        // The index decides the algorithm number, not the key: index 0 is marked for key exchange,
        // index 1 for signatures.
        EXPECT_EQ(klhelper::ReadLE32(blob.data() + 4), which == 1 ? 0x2400u : 0xA400u);
        EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 12), "RSA1");
        EXPECT_EQ(klhelper::ReadLE32(blob.data() + 12), 1024u);
        EXPECT_EQ(klhelper::ReadLE32(blob.data() + 16) % 2, 1u);  // an odd public exponent
        // Carries the sum of the first blob into the second, so the expected checksum is the plain
        // sum of all 296 bytes.
        checksum = std::accumulate(blob.begin(), blob.end(), checksum);
    }
    EXPECT_EQ(CEncryption::GetPublicKeysChecksum(), checksum);
}

// A failed import must not clear or half replace a key that was already set.
TEST_F(CEncryptionTest, PartnerBlobImportRefusalsKeepThePreviousKey)
{
    CEncryption partner = LoopbackPartner();
    Bytes blob = OwnPublicKeyBlob(0);
    // 20 bytes hold the header fields but no modulus. A null pointer with length 0 is refused as
    // well.
    EXPECT_FALSE(partner.SetPartnerPublicKey(blob.data(), 20));
    EXPECT_FALSE(partner.SetPartnerPublicKey(nullptr, 0));
    blob[20] &= 0xFE;
    EXPECT_FALSE(partner.SetPartnerPublicKey(blob.data(), kPublicBlobSize));

    Bytes buffer(128);
    std::uint32_t length = 10;
    // Encrypting and then decrypting with the own private key proves more than a success code: the
    // partner still holds the very key it had before the refusals.
    ASSERT_TRUE(partner.RSAEncrypt(buffer.data(), length, 128));
    EXPECT_TRUE(CEncryption::RSADecrypt(buffer.data(), length));
    EXPECT_EQ(length, 10u);
}

TEST_F(CEncryptionTest, PrivateKeysExportAndReload)
{
    const Bytes keyExchange = OwnPrivateKey(0);
    const Bytes signature = OwnPrivateKey(1);
    EXPECT_NE(keyExchange, signature);

    Bytes exact(keyExchange.size());
    std::uint32_t length = static_cast<std::uint32_t>(exact.size());
    // Room for exactly the exported bytes is not enough; GetPrivateKey wants a larger buffer than
    // it fills.
    EXPECT_FALSE(CEncryption::GetPrivateKey(0, exact.data(), length));

    const std::uint32_t checksum = CEncryption::GetPublicKeysChecksum();
    Bytes broken = keyExchange;
    broken.resize(broken.size() / 2);
    // Half a DER key comes with an intact signature key. The pair must be refused as a whole, and
    // the unchanged checksum shows that neither public key was replaced.
    EXPECT_FALSE(CEncryption::SetPrivateKeys(
        broken.data(), static_cast<std::uint32_t>(broken.size()), signature.data(),
        static_cast<std::uint32_t>(signature.size())));
    EXPECT_EQ(CEncryption::GetPublicKeysChecksum(), checksum);

    // Swapping the keys is accepted and shows in the blobs.
    ASSERT_TRUE(CEncryption::SetPrivateKeys(
        signature.data(), static_cast<std::uint32_t>(signature.size()), keyExchange.data(),
        static_cast<std::uint32_t>(keyExchange.size())));
    // Looks at the exported keys, since the checksum adds up the bytes of both blobs and comes out
    // the same after a swap.
    EXPECT_EQ(OwnPrivateKey(0), signature);
    EXPECT_EQ(OwnPrivateKey(1), keyExchange);
}

TEST_F(CEncryptionTest, KeysGeneratedFlag)
{
    EXPECT_TRUE(CEncryption::KeysGenerated());
    // Clearing affects what KeysGenerated reports; generating again sets it, so the test ends with
    // the flag on and keys loaded for whatever runs next.
    CEncryption::ClearKeysGenerated();
    EXPECT_FALSE(CEncryption::KeysGenerated());
    CEncryption::GeneratePrivateKeys();
    EXPECT_TRUE(CEncryption::KeysGenerated());
}

// python3 -c 'import zlib; print(hex(zlib.crc32(b"abc")), hex(zlib.crc32(b"123456789")))'
TEST(CEncryptionChecksumTest, ReferenceMatchesPublishedValue)
{
    // Ties the helper to known values, so that a mistake in it is not taken for one in the command
    // code. It needs no RSA keys and therefore does without the fixture.
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(ReferenceCrc32(abc, 3), 0x352441C2u);
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ReferenceCrc32(check, 9), 0xCBF43926u);  // the published check value
}

// An encrypted contact-list command on the AES path: checksum, then ciphertext.
Bytes AesBCommand(const Bytes& paddedPlaintext, const klhelper::ByteArrayTuple& key)
{
    Bytes command(4 + paddedPlaintext.size());
    // The checksum covers the padded plaintext, so it must be computed before the encryption below
    // and is itself left in clear.
    klhelper::WriteLE32(command.data(),
                        ReferenceCrc32(paddedPlaintext.data(), paddedPlaintext.size()));
    std::copy(paddedPlaintext.begin(), paddedPlaintext.end(), command.begin() + 4);
    // Encrypts in place after the 4 checksum bytes. CBC without padding works on whole blocks, so
    // the caller must pass a multiple of 16 bytes.
    EXPECT_TRUE(klhelper::EncryptAESCBC(command.data() + 4, paddedPlaintext.size(), key));
    return command;
}

// The length alone picks the path. A multiple of 128 is taken as RSA, while an AES command has 4 +
// 16k bytes and so can't be a multiple of 128.
TEST_F(CEncryptionTest, DeCryptBCommandTakesTheRsaPathForWholeBlocks)
{
    const CEncryption partner = LoopbackPartner();
    const Bytes plaintext = SeededPattern(200);
    Bytes buffer(256);
    std::copy(plaintext.begin(), plaintext.end(), buffer.begin());
    std::uint32_t length = 200;
    ASSERT_TRUE(partner.RSAEncrypt(buffer.data(), length, 256));
    ASSERT_EQ(length, 256u);
    std::uint8_t* data = buffer.data();
    // The session key is empty, which the RSA path accepts because it does not use one.
    EXPECT_TRUE(partner.DeCryptBCommand(data, length, klhelper::ByteArrayTuple()));
    // The pointer is passed by reference and stays put here; on the AES path it moves past the
    // checksum.
    EXPECT_EQ(data, buffer.data());
    EXPECT_EQ(Bytes(data, data + length), plaintext);

    Bytes garbage(128, 0);
    data = garbage.data();
    length = 128;
    // An available session key makes no difference: 128 bytes are an RSA block, and a failure
    // there is final.
    EXPECT_FALSE(partner.DeCryptBCommand(data, length, klhelper::CreateAESCBCKey()));
}

TEST_F(CEncryptionTest, DeCryptBCommandAesPathChecksAndRefuses)
{
    // This partner has no RSA keys at all, which is enough because the AES path works with the
    // session key alone.
    const CEncryption partner;
    const klhelper::ByteArrayTuple key = klhelper::CreateAESCBCKey();
    const Bytes plaintext = SeededPattern(48);
    const Bytes command = AesBCommand(plaintext, key);

    {
        Bytes buffer = command;
        std::uint8_t* data = buffer.data();
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        ASSERT_TRUE(partner.DeCryptBCommand(data, length, key));
        // 52 bytes went in; the pointer now skips the 4 checksum bytes and the length is 48.
        // Callers that own the buffer must keep their original pointer.
        EXPECT_EQ(data, buffer.data() + 4);
        EXPECT_EQ(Bytes(data, data + length), plaintext);
    }

    const klhelper::ByteArrayTuple shortKey = klhelper::ByteArrayTuple::Copy(key.Data(), 15);
    struct Case
    {
        const char* name;
        std::size_t flipOffset;  // 0: nothing flipped
        std::uint32_t length;
        klhelper::ByteArrayTuple key;
    };
    // The command is 4 checksum bytes and 48 bytes of ciphertext. Offset 30 falls in the second
    // cipher block and garbles its plaintext, so the checksum no longer fits. A length of 51
    // leaves 47 bytes, not whole blocks, and lengths 3 and 1 do not even hold the checksum.
    const Case cases[] = {
        {"no session key", 0, 52, klhelper::ByteArrayTuple()},
        {"session key shorter than 16 bytes", 0, 52, shortKey},
        {"wrong session key", 0, 52, klhelper::CreateAESCBCKey()},
        {"ciphertext changed", 30, 52, key},
        {"checksum changed", 1, 52, key},
        {"cut inside a block", 0, 51, key},
        {"only part of the checksum", 0, 3, key},
        {"one byte", 0, 1, key},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes buffer = command;
        // Offset 0 stands for no change, so this table cannot flip the first checksum byte.
        if (c.flipOffset != 0)
        {
            buffer[c.flipOffset] ^= 0x10;
        }
        std::uint8_t* data = buffer.data();
        std::uint32_t length = c.length;
        EXPECT_FALSE(partner.DeCryptBCommand(data, length, c.key));
    }
}

TEST_F(CEncryptionTest, DeCryptBCommandOfEmptyAesBody)
{
    // 4 bytes: a checksum of no data, which is 0.
    Bytes buffer(4, 0);
    std::uint8_t* data = buffer.data();
    std::uint32_t length = 4;
    // 4 is not a multiple of 128, so the AES path runs with nothing to decrypt, and success with
    // length 0 is a valid result.
    EXPECT_TRUE(CEncryption().DeCryptBCommand(data, length, klhelper::CreateAESCBCKey()));
    EXPECT_EQ(length, 0u);
}

}  // namespace

/*
 * Exercises the symmetric and password keys through their stored form: an 8-byte header of four
 * little-endian 16-bit values (header length, body length, flags, type) followed by the raw key
 * bytes. Keys are exported and compared byte for byte, imported again, or replaced by hand-written
 * hex in which one header value is wrong. Password keys have no stored form, so they are tested
 * through derivation instead, with Python's hashlib as an independent reference where it is
 * available.
 */
#include "crypto/keys/CryptoKey.h"

#include <gtest/gtest.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyPassword.h"
#include "tests/crypto/CryptoTestSupport.h"

namespace
{

using kltest::Bytes;
using kltest::FromHex;
using kltest::ToBytes;
using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

// Runs the action and expects a CryptoException with the given text and reason. The code must be 5
// in every case here; it is the reason that tells a bad key from bad input.
template <typename Action>
void ExpectCryptoError(Action action, const std::string& message, int reason)
{
    try
    {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.GetDetail(), reason);
        EXPECT_EQ(error.GetCode(), 5);
    }
}

TEST(CryptoKeyTest, AesExportHasHeaderFlagsAndKeyBytes)
{
    for (const bool wrapping : {false, true})
    {
        SCOPED_TRACE(wrapping ? "wrapping key" : "data key");
        const CryptoKeyAES key(wrapping);
        EXPECT_EQ(key.GetKeyLength(), 16u);
        const klhelper::ByteArrayTuple exported = key.ExportFullKey();
        ASSERT_EQ(exported.Length(), 24u);
        // 0x0010 is the 16-byte body and the last value, 2, is the AES type. The flags are 2 for a
        // data key and 3 for a wrapping key, as a symmetric key always counts as having a secret
        // part.
        EXPECT_EQ(ToHex(exported).substr(0, 16),
                  wrapping ? "0800100003000200" : "0800100002000200");
        EXPECT_EQ(ToHex(exported).substr(16), ToHex(key.GetKeyBytes()));
        // A symmetric key has no public half to hand out, so the encryption-key export is empty.
        EXPECT_TRUE(key.ExportEncryptionKey().Empty());

        const CryptoKeyAES imported(exported);
        EXPECT_EQ(imported.IsWrappingKey(), wrapping);
        EXPECT_TRUE(imported.HasSecretPart());
        EXPECT_TRUE(imported.GetKeyBytes().ContentEquals(key.GetKeyBytes()));
        EXPECT_EQ(CryptoKey::GetKeyType(exported), KeyTypeAES);
    }
    // Two new keys must differ, which a fixed or repeated random source would break.
    EXPECT_FALSE(
        CryptoKeyAES(false).GetKeyBytes().ContentEquals(CryptoKeyAES(false).GetKeyBytes()));
}

TEST(CryptoKeyTest, AesImportAcceptsTheThreeKeySizes)
{
    for (const std::uint16_t size : {16, 24, 32})
    {
        // The size is written by viewing the integer's own bytes, so the header comes out right on
        // little-endian hosts: 24 becomes 1800.
        Bytes stored =
            FromHex("0800" + ToHex(reinterpret_cast<const std::uint8_t*>(&size), 2) + "02000200");
        // Resizing keeps the 8 header bytes and appends filler until the body has the stated
        // length; otherwise the header check would refuse the key before its size is looked at.
        stored.resize(8 + size, 0x5A);
        EXPECT_EQ(CryptoKeyAES(ToTuple(stored)).GetKeyLength(), size);
    }
}

TEST(CryptoKeyTest, MalformedStoredKeysAreRefused)
{
    struct Case
    {
        const char* name;
        std::string storedHex;
        std::string message;
    };
    // 32 hex digits, that is a 16-byte body.
    const std::string body16(32, 'a');
    // The length checks compare the stated body with the actual one: 0x10 = 16 against 17 bytes,
    // then 0x11 = 17 against 16. The 20-byte and empty bodies match their headers, so they get
    // through to the AES size check.
    const std::vector<Case> cases = {
        {"seven bytes", "08001000020002", "StoredDataKey::GetKeyType: invalid key (no header)"},
        {"body longer than stated", "0800100002000200" + body16 + "00",
         "StoredDataKey::GetKeyType: invalid key (header missmatch)"},
        {"body shorter than stated", "0800110002000200" + body16,
         "StoredDataKey::GetKeyType: invalid key (header missmatch)"},
        {"MAC key type", "0800100002000700" + body16, "StoredDataKey::GetKeyType: invalid keytype"},
        {"20-byte body", "0800140002000200" + body16 + "00000000",
         "StoredDataKeyAES: Invalid Keylength for AES Key: 20"},
        {"empty body", "0800000002000200", "StoredDataKeyAES: Invalid Keylength for AES Key: 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectCryptoError([&] { CryptoKeyAES key(ToTuple(FromHex(c.storedHex))); }, c.message,
                          CryptoReasonBadKey);
    }
    // The static type query applies the same header check on its own, without a key being
    // constructed.
    ExpectCryptoError([] { CryptoKey::GetKeyType(ToTuple(FromHex("08000000020002"))); },
                      "StoredDataKey::GetKeyType: invalid key (no header)", CryptoReasonBadKey);
}

TEST(CryptoKeyTest, AesKeyFromRandomDataUsesFirst32BytesOfCallersBuffer)
{
    // 40 bytes are more than the 32 that are used, and counting values make a wrong offset or
    // length visible in the export.
    Bytes random(40);
    for (std::size_t i = 0; i < random.size(); ++i)
    {
        random[i] = static_cast<std::uint8_t>(i);
    }
    const klhelper::ByteArrayTuple data = ToTuple(random);
    const CryptoKeyAES key(true, data);
    EXPECT_EQ(key.GetKeyLength(), 32u);
    // Equal pointers mean the key refers to the caller's storage instead of copying it, so a
    // change to those bytes would also change the key.
    EXPECT_EQ(key.GetKeyBytes().Data(), data.Data());
    EXPECT_EQ(ToHex(key.ExportFullKey()), "0800200003000200" + ToHex(random.data(), 32));

    // One byte below the minimum, to pin the boundary; the message reports the length received.
    ExpectCryptoError([&] { CryptoKeyAES shortKey(false, ToTuple(Bytes(31))); },
                      "StoredDataKeyAES: randomData too short for AES Key: 31 (needs at least 32)",
                      CryptoReasonBadKey);
}

TEST(CryptoKeyTest, MacKeyExportsAndImportsItsBytes)
{
    const CryptoKeyMAC key(klhelper::ByteArray("secret", 6));
    EXPECT_EQ(key.GetType(), KeyTypeMAC);
    EXPECT_FALSE(key.IsWrappingKey());
    // Body length 6, flags 2 and type 7, then the bytes as given. Unlike AES, a MAC key may have
    // any of the lengths tried here, including zero.
    EXPECT_EQ(ToHex(key.ExportFullKey()),
              "0800060002000700" + ToHex(ToTuple(std::string("secret"))));
    EXPECT_TRUE(key.ExportEncryptionKey().Empty());
    const CryptoKeyMAC imported(key.ExportFullKey());
    EXPECT_TRUE(imported.GetKeyBytes() == ToTuple(std::string("secret")));

    const CryptoKeyMAC empty(klhelper::ByteArray(0u));
    EXPECT_EQ(ToHex(empty.ExportFullKey()), "0800000002000700");
}

TEST(CryptoKeyTest, HugeMacKeyExportsWithZeroBodyLengthAndDoesNotImport)
{
    // 65536 is 0x10000, one more than the 16-bit length field can hold. The low 16 bits are 0, so
    // the header states an empty body while all the bytes still follow it, and the import sees the
    // disagreement.
    const CryptoKeyMAC key(klhelper::ByteArray(65536u));
    const klhelper::ByteArrayTuple exported = key.ExportFullKey();
    ASSERT_EQ(exported.Length(), 8u + 65536u);
    EXPECT_EQ(ToHex(exported.Data(), 8), "0800000002000700");
    ExpectCryptoError([&] { CryptoKeyMAC imported(exported); },
                      "StoredDataKey::GetKeyType: invalid key (header missmatch)",
                      CryptoReasonBadKey);
}

// Both exports come back empty rather than throwing, so callers have to test for an empty result.
TEST(CryptoKeyTest, PasswordKeyIsNeverExported)
{
    const CryptoKeyPassword key(L"pass");
    EXPECT_EQ(key.GetType(), KeyTypePassword);
    EXPECT_TRUE(key.IsWrappingKey());
    EXPECT_TRUE(key.ExportFullKey().Empty());
    EXPECT_TRUE(key.ExportEncryptionKey().Empty());
}

TEST(CryptoKeyTest, DeriveKeyIsDeterministicAndRefusesZeroLength)
{
    const CryptoKeyPassword key(L"pass");
    const klhelper::ByteArrayTuple salt = ToTuple(std::string("saltsaltsaltsalt"));
    EXPECT_TRUE(key.DeriveKey(salt, 16, 2048).ContentEquals(key.DeriveKey(salt, 16, 2048)));
    // The iteration count and the case of the password must both influence the result.
    EXPECT_FALSE(key.DeriveKey(salt, 16, 2048).ContentEquals(key.DeriveKey(salt, 16, 2047)));
    EXPECT_FALSE(key.DeriveKey(salt, 16, 2048)
                     .ContentEquals(CryptoKeyPassword(L"Pass").DeriveKey(salt, 16, 2048)));
    // An iteration count of 0 is treated as 1.
    EXPECT_TRUE(key.DeriveKey(salt, 32, 0).ContentEquals(key.DeriveKey(salt, 32, 1)));
    // A zero length is the caller's mistake and not a defect of the key, hence the bad-input
    // reason.
    ExpectCryptoError([&] { key.DeriveKey(salt, 0, 2048); },
                      "StoredDataKeyPassword:: invalid requested keylength", CryptoReasonBadInput);
}

// PBKDF2-HMAC-SHA512 over SHA-512 of the UTF-8 password, checked against
// python's hashlib.
TEST(CryptoKeyTest, DeriveKeyMatchesPythonHashlib)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed; PBKDF2 cross-check skipped";
    }
    struct Case
    {
        std::wstring password;
        std::string passwordUtf8Hex;
        std::string saltHex;
        std::uint32_t length;
        std::uint32_t iterations;
    };
    // The lengths cover the 64-byte SHA-512 output exactly, cut short, and exceeded: 100 bytes
    // take one whole block and 36 bytes of a second. The third password needs two- and three-byte
    // UTF-8 sequences, so a wrong text encoding would show.
    const std::vector<Case> cases = {
        {L"password", "70617373776f7264", "73616c74", 64, 1},
        {L"password", "70617373776f7264", "73616c74", 16, 2048},
        {L"p\u00e4ss\u20ac", "70c3a47373e282ac", "00112233445566778899aabbccddeeff", 100, 3},
        {L"", "", "", 20, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.passwordUtf8Hex + "/" + std::to_string(c.iterations));
        // The password is hashed once before PBKDF2 sees it, so the script has to do the same to
        // get equal bytes.
        const std::string script =
            "import hashlib;pw=hashlib.sha512(bytes.fromhex('" + c.passwordUtf8Hex +
            "')).digest();print(hashlib.pbkdf2_hmac('sha512',pw,bytes.fromhex('" + c.saltHex +
            "')," + std::to_string(c.iterations) + "," + std::to_string(c.length) + ").hex())";
        const std::optional<std::string> python = kltest::RunPython(script);
        ASSERT_TRUE(python.has_value());
        const CryptoKeyPassword key(c.password);
        // Python's print ends its output with a newline, which is added to our side for the
        // comparison.
        EXPECT_EQ(ToHex(key.DeriveKey(ToTuple(FromHex(c.saltHex)), c.length, c.iterations)) + "\n",
                  *python);
    }
}

}  // namespace

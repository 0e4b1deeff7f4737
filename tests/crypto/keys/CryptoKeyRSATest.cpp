/*
 * Checks RSA key import and export against a shared 2048-bit pair, forged blobs and, where it is
 * installed, openssl. An export is cut into hex fields, which are compared directly or handed to
 * StoredRsaKey to build variants with one property broken. Refused imports must match both message
 * and reason code, so each case also pins down which check fires. Inputs that could keep factor
 * recovery busy forever run under a time limit, so a regression there shows as a failure.
 */
#include "crypto/keys/CryptoKeyRSA.h"

#include <gtest/gtest.h>

#include <cryptopp/files.h>
#include <cryptopp/rsa.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/storeddata/StoredDataKeyFactory.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;
using kltest::FromHex;
using kltest::StoredRsaKey;
using kltest::ToBytes;
using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

// Each field holds hex digits, two per byte, so size() / 2 is the byte length. The same form goes
// back into StoredRsaKey, which lets a test rebuild a blob from real values with one of them
// changed.
struct PackedFields
{
    std::string n;
    std::string e;
    std::string d;
};

// Reads n, e and d out of an export by the documented layout.
PackedFields ParseExport(const klhelper::ByteArrayTuple& exported)
{
    // The first 16-bit value is the outer header's own length, so skipping that many bytes reaches
    // the body. Nothing is bounds-checked here, so pass only well-formed exports.
    const std::uint8_t* body = exported.Data() + klhelper::ReadLE16(exported.Data());
    const std::uint16_t h = klhelper::ReadLE16(body);
    const std::uint16_t nL = klhelper::ReadLE16(body + 2);
    const std::uint16_t eL = klhelper::ReadLE16(body + 4);
    const std::uint16_t dL = klhelper::ReadLE16(body + 6);
    // The three numbers follow the inner header without gaps, so each offset is the sum of the
    // lengths before it. For the shared public key that is n at body offset 8, e at 264, and an
    // empty d at 265.
    return {ToHex(body + h, nL), ToHex(body + h + nL, eL), ToHex(body + h + nL + eL, dL)};
}

// Constructs the key with the default import mode and expects a CryptoException with exactly this
// text and the bad-key reason. Any other exception type passes through and fails the test by
// itself.
void ExpectImportError(const Bytes& stored, const std::string& message)
{
    try
    {
        CryptoKeyRSA key(ToTuple(stored));
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (const CryptoException& error)
    {
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.GetDetail(), CryptoReasonBadKey);
    }
}

TEST(CryptoKeyRSATest, GeneratedPairExportsInPackedForm)
{
    const auto key = kltest::SharedRsaKeyPair();
    ASSERT_TRUE(key->GetPrivateKey());
    EXPECT_EQ(key->GetPublicKey()->GetModulus().BitCount(), 2048u);

    const klhelper::ByteArrayTuple full = key->ExportFullKey();
    const klhelper::ByteArrayTuple pub = key->ExportEncryptionKey();
    const PackedFields fields = ParseExport(full);
    // 8 bytes of outer header, 8 of inner header, 256 for the modulus and 1 for the exponent 17
    // make 273.
    ASSERT_EQ(pub.Length(), 273u);
    // Read as little-endian 16-bit values: header length 8, body length 0x0109 = 265, flags 0,
    // type 1, then inner header length 8, n length 256, e length 1 and d length 0.
    EXPECT_EQ(ToHex(pub.Data(), 16),
              "0800090100000100"
              "0800000101000000");
    // The full form differs in size only by d, whose length can vary from key to key; the expected
    // value is therefore computed from the parsed field.
    EXPECT_EQ(full.Length(), 273u + fields.d.size() / 2);
    EXPECT_EQ(ToHex(full.Data(), 6).substr(0, 4), "0800");
    EXPECT_EQ(klhelper::ReadLE16(full.Data() + 2), full.Length() - 8);
    // Flag value 2 marks the secret part and 1 a wrapping key, so a full wrapping key shows 3 and
    // its public export 1.
    EXPECT_EQ(ToHex(full.Data() + 4, 4), "02000100");
    EXPECT_EQ(fields.e, "11");
    // Numbers are stored without leading zero bytes.
    EXPECT_NE(fields.n.substr(0, 2), "00");
    EXPECT_NE(fields.d.substr(0, 2), "00");

    const CryptoKeyRSA wrapping(true);
    const klhelper::ByteArrayTuple wrapFull = wrapping.ExportFullKey();
    EXPECT_EQ(ToHex(wrapFull.Data() + 4, 4), "03000100");
    EXPECT_EQ(ToHex(wrapping.ExportEncryptionKey().Data() + 4, 4), "01000100");
}

TEST(CryptoKeyRSATest, ImportedExportsRoundTrip)
{
    const auto key = kltest::SharedRsaKeyPair();
    const CryptoKeyRSA full(key->ExportFullKey());
    EXPECT_TRUE(full.HasSecretPart());
    EXPECT_TRUE(full.ExportFullKey().ContentEquals(key->ExportFullKey()));
    // The export carries only n, e and d, so the primes seen here were recovered during import.
    // Multiplying them back shows that the recovery found a real factorisation.
    EXPECT_TRUE(full.GetPrivateKey()->GetPrime1() * full.GetPrivateKey()->GetPrime2() ==
                key->GetPublicKey()->GetModulus());

    const CryptoKeyRSA pub(key->ExportEncryptionKey());
    EXPECT_FALSE(pub.HasSecretPart());
    EXPECT_FALSE(pub.GetPrivateKey());
    // Without a secret part the full export falls back to the public form, rather than coming out
    // empty or throwing.
    EXPECT_TRUE(pub.ExportFullKey().ContentEquals(key->ExportEncryptionKey()));
    EXPECT_TRUE(pub.ExportEncryptionKey().ContentEquals(key->ExportEncryptionKey()));
}

TEST(CryptoKeyRSATest, MalformedImportsAreRefused)
{
    const PackedFields real = ParseExport(kltest::SharedRsaKeyPair()->ExportFullKey());
    // These two blobs make the secret flag and the d length contradict each other, once in each
    // direction.
    Bytes secretWithoutD = StoredRsaKey(true, real.n, real.e, "");
    Bytes publicWithD = StoredRsaKey(false, real.n, real.e, real.d);
    Bytes wrongInnerLength = StoredRsaKey(false, real.n, real.e, "");
    // Offset 10 is the n length: 8 bytes of outer header plus 2 into the inner one. With 255
    // instead of 256 the inner lengths add up to 264, while the body still has 265 bytes.
    klhelper::WriteLE16(&wrongInnerLength[10], 255);
    // The outer header truthfully states a 4-byte body, so the outer length check passes and the
    // refusal must come from unpacking the inner header.
    Bytes shortBody = FromHex(
        "0800040000000100"
        "08000000");

    struct Case
    {
        const char* name;
        Bytes stored;
        std::string message;
    };
    // The cases run from the outer header inwards, and each needs the earlier checks to pass to
    // reach its own message. Numbers are big-endian: 0100 is 256, an even modulus, and 0d is 13,
    // which is below the exponent 0x11 = 17.
    const std::vector<Case> cases = {
        {"empty", Bytes(), "StoredDataKeyRSA: empty key import"},
        {"AES type", FromHex("0800000002000200"), "StoredDataKey::GetKeyType: invalid keytype"},
        {"body under 8 bytes", shortBody, "UnpackKey: not enought data"},
        {"inner lengths disagree", wrongInnerLength, "UnpackKey: wrong length"},
        {"secret flag without d", secretWithoutD, "UnpackKey: invalid header"},
        {"d without secret flag", publicWithD, "UnpackKey: invalid header"},
        {"even modulus", StoredRsaKey(false, "0100", "11", ""),
         "StoredDataKeyRSA: invalid public key"},
        {"exponent not below n", StoredRsaKey(false, "0d", "11", ""),
         "StoredDataKeyRSA: invalid public key"},
        {"d not matching n and e", StoredRsaKey(true, real.n, real.e, real.n),
         "Could not load PrivateKey, error: \"InvertibleRSAFunction: input is not a valid RSA "
         "private key\""},
        // 105 = 3 * 5 * 7 and 5 * 5 = 1 mod lcm(2, 4, 6): the factors come out as 21 and 5.
        {"composite factor", StoredRsaKey(true, "69", "05", "05"),
         "StoredDataKeyRSA: invalid private key"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectImportError(c.stored, c.message);
    }
}

// The library's factor recovery never returns for these values; the import
// must refuse them in bounded time instead of hanging.
TEST(CryptoKeyRSATest, PrivateValuesWithoutRecoverableFactorsAreRefused)
{
    const std::string refused =
        "Could not load PrivateKey, error: \"no factor of the modulus can be recovered from the "
        "private exponent\"";
    struct Case
    {
        const char* name;
        Bytes stored;
    };
    // Recovery works from e*d - 1. In the first case 0xdd = 221 = 13 * 17 does have factors, but
    // e*d - 1 is 0, and every base raised to 0 gives 1, which reveals nothing about them.
    const std::vector<Case> cases = {
        {"e*d = 1", StoredRsaKey(true, "dd", "01", "01")},
        {"modulus 1", StoredRsaKey(true, "01", "03", "03")},
        // 2^127 - 1 is prime and e*d - 1 = n - 1 = 2 * odd: every base gives 1 or n - 1 at once.
        {"prime modulus, one squaring", StoredRsaKey(true, "7fffffffffffffffffffffffffffffff", "01",
                                                     "7fffffffffffffffffffffffffffffff")},
        // Most bases give neither 1 nor n - 1 at first and reach n - 1 only by squaring.
        {"prime modulus, long squaring chains", kltest::PrimeModulusSecretKey()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::FinishesWithin(std::chrono::seconds(60), c.name,
                               [&]
                               {
                                   ExpectImportError(c.stored, refused);
                                   // The factory is a second way in, and it has to report the same
                                   // message and reason as the constructor.
                                   kltest::ExpectCryptoError(
                                       [&] { StoredDataKeyFactory::ImportKey(ToTuple(c.stored)); },
                                       refused, CryptoReasonBadKey);
                               });
    }
}

// The forged key is what it claims to be, by openssl's primality test and by
// the exponents' relation.
TEST(CryptoKeyRSATest, PrimeModulusFixtureHoldsWhatItClaims)
{
    const CryptoPP::Integer n = kltest::PrimeModulus();
    const PackedFields fields = ParseExport(ToTuple(kltest::PrimeModulusSecretKey()));
    EXPECT_EQ(fields.n, kltest::HexOf(n));
    EXPECT_EQ(fields.n.size(), 512u);
    const CryptoPP::Integer e(FromHex(fields.e).data(), fields.e.size() / 2);
    const CryptoPP::Integer d(FromHex(fields.d).data(), fields.d.size() / 2);
    // For a prime n the exponents are inverse modulo n - 1, so the forged pair really encrypts and
    // decrypts consistently, and a check of that relation alone would not expose it.
    EXPECT_TRUE(e * d % (n - 1) == CryptoPP::Integer::One());
    // At least 64 factors of two in n - 1 are what make the squaring chains long.
    EXPECT_TRUE((n - 1) % CryptoPP::Integer::Power2(64) == CryptoPP::Integer::Zero());
    // The arithmetic checks above need no tool, so they have already run when the test skips here.
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed; primality cross-check skipped";
    }
    const kltest::ProcessResult check = kltest::RunOpenSsl({"prime", CryptoPP::IntToString(n, 10)});
    EXPECT_NE(check.output.find("is prime"), std::string::npos) << check.output;
}

// Where only a public key belongs (certificates, public-key imports), a blob
// with the secret-part flag is refused before its body is read.
TEST(CryptoKeyRSATest, PublicOnlyImportRefusesTheSecretPart)
{
    const auto key = kltest::SharedRsaKeyPair();
    const CryptoKeyRSA pub(key->ExportEncryptionKey(), CryptoKeyRSA::ImportedParts::PublicOnly);
    EXPECT_FALSE(pub.HasSecretPart());
    EXPECT_TRUE(pub.ExportFullKey().ContentEquals(key->ExportEncryptionKey()));

    const std::string refused = "StoredDataKeyRSA: secret part in a public key import";
    // A body that does not even unpack shows that it is never read.
    Bytes unreadable = ToBytes(key->ExportFullKey());
    // Offset 8 is the inner header's length field. 0xFFFF points far past the body, so unpacking
    // it would fail with another message; the outer header with its secret flag stays intact.
    klhelper::WriteLE16(&unreadable[8], 0xFFFF);
    for (const Bytes& stored :
         {ToBytes(key->ExportFullKey()), kltest::PrimeModulusSecretKey(), unreadable})
    {
        // The prime-modulus key is in the list because reading its d would start factor recovery;
        // the limit catches an import that gets that far.
        kltest::FinishesWithin(
            std::chrono::seconds(60), "public-only import",
            [&]
            {
                kltest::ExpectCryptoError(
                    [&] { CryptoKeyRSA(ToTuple(stored), CryptoKeyRSA::ImportedParts::PublicOnly); },
                    refused, CryptoReasonBadKey);
            });
    }
}

// openssl reads the same key from the library's PKCS #8 form; its n and d
// must equal the packed export, and it must find the pair consistent.
TEST(CryptoKeyRSATest, OpensslSeesTheExportedValues)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed; cross-check skipped";
    }
    const auto key = kltest::SharedRsaKeyPair();
    kltest::TempDir dir;
    {
        // The inner scope destroys the sink, which flushes and closes the file before openssl
        // opens it.
        CryptoPP::FileSink file(dir.File("key.der").c_str());
        key->GetPrivateKey()->DEREncode(file);
    }
    const kltest::ProcessResult check = kltest::RunOpenSsl(
        {"pkey", "-inform", "DER", "-in", dir.File("key.der"), "-check", "-noout"},
        kltest::ErrorOutput::Capture);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    EXPECT_NE(check.output.find("Key is valid"), std::string::npos) << check.output;

    const kltest::ProcessResult text = kltest::RunOpenSsl(
        {"rsa", "-inform", "DER", "-in", dir.File("key.der"), "-noout", "-text"});
    ASSERT_EQ(text.exitStatus, 0);
    // Collects the hex digits between two labels of openssl's text dump, dropping the colons,
    // spaces and line breaks.
    auto section = [&text](const std::string& from, const std::string& to)
    {
        const std::size_t begin = text.output.find(from);
        const std::size_t end = text.output.find(to, begin);
        std::string hex;
        for (std::size_t i = begin + from.size(); i < end; ++i)
        {
            if (std::isxdigit(static_cast<unsigned char>(text.output[i])))
            {
                hex += static_cast<char>(std::tolower(text.output[i]));
            }
        }
        // openssl prints a leading 00 byte when the top bit of a number is set. The packed export
        // has no such byte, so it is removed before comparing.
        return hex.substr(0, 2) == "00" ? hex.substr(2) : hex;
    };
    const PackedFields fields = ParseExport(key->ExportFullKey());
    EXPECT_EQ(section("modulus:", "publicExponent"), fields.n);
    EXPECT_NE(text.output.find("publicExponent: 17 (0x11)"), std::string::npos);
    EXPECT_EQ(section("privateExponent:", "prime1"), fields.d);
}

}  // namespace

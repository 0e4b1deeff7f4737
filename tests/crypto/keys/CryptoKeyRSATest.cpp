#include "crypto/keys/CryptoKeyRSA.h"

#include <gtest/gtest.h>

#include <cryptopp/files.h>
#include <cryptopp/rsa.h>

#include "core/errors/CException.h"
#include "core/bytes/ValueSerialization.h"
#include "crypto/keys/CryptoReason.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;
using kltest::FromHex;
using kltest::ToHex;
using kltest::ToTuple;
using namespace klencrypt;

struct PackedFields
{
    std::string n;
    std::string e;
    std::string d;
};

// Reads n, e and d out of an export by the documented layout.
PackedFields ParseExport(const klhelper::ByteArrayTuple& exported)
{
    const std::uint8_t* body = exported.Data() + klhelper::ReadLE16(exported.Data());
    const std::uint16_t h = klhelper::ReadLE16(body);
    const std::uint16_t nL = klhelper::ReadLE16(body + 2);
    const std::uint16_t eL = klhelper::ReadLE16(body + 4);
    const std::uint16_t dL = klhelper::ReadLE16(body + 6);
    return {ToHex(body + h, nL), ToHex(body + h + nL, eL), ToHex(body + h + nL + eL, dL)};
}

// Header, then a packed body with the given values (hex, big-endian).
Bytes BuildStoredKey(bool withSecret, const std::string& n, const std::string& e,
                     const std::string& d)
{
    const Bytes nb = FromHex(n), eb = FromHex(e), db = FromHex(d);
    Bytes stored(16);
    const auto bodyLength = static_cast<std::uint16_t>(8 + nb.size() + eb.size() + db.size());
    klhelper::WriteLE16(&stored[0], 8);
    klhelper::WriteLE16(&stored[2], bodyLength);
    klhelper::WriteLE16(&stored[4], withSecret ? 2 : 0);
    klhelper::WriteLE16(&stored[6], 1);
    klhelper::WriteLE16(&stored[8], 8);
    klhelper::WriteLE16(&stored[10], static_cast<std::uint16_t>(nb.size()));
    klhelper::WriteLE16(&stored[12], static_cast<std::uint16_t>(eb.size()));
    klhelper::WriteLE16(&stored[14], static_cast<std::uint16_t>(db.size()));
    stored.insert(stored.end(), nb.begin(), nb.end());
    stored.insert(stored.end(), eb.begin(), eb.end());
    stored.insert(stored.end(), db.begin(), db.end());
    return stored;
}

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
    ASSERT_EQ(pub.Length(), 273u);
    EXPECT_EQ(ToHex(pub.Data(), 16),
              "0800090100000100"
              "0800000101000000");
    EXPECT_EQ(full.Length(), 273u + fields.d.size() / 2);
    EXPECT_EQ(ToHex(full.Data(), 6).substr(0, 4), "0800");
    EXPECT_EQ(klhelper::ReadLE16(full.Data() + 2), full.Length() - 8);
    EXPECT_EQ(ToHex(full.Data() + 4, 4), "02000100");
    EXPECT_EQ(fields.e, "11");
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
    EXPECT_TRUE(full.GetPrivateKey()->GetPrime1() * full.GetPrivateKey()->GetPrime2() ==
                key->GetPublicKey()->GetModulus());

    const CryptoKeyRSA pub(key->ExportEncryptionKey());
    EXPECT_FALSE(pub.HasSecretPart());
    EXPECT_FALSE(pub.GetPrivateKey());
    EXPECT_TRUE(pub.ExportFullKey().ContentEquals(key->ExportEncryptionKey()));
    EXPECT_TRUE(pub.ExportEncryptionKey().ContentEquals(key->ExportEncryptionKey()));
}

TEST(CryptoKeyRSATest, MalformedImportsAreRefused)
{
    const PackedFields real = ParseExport(kltest::SharedRsaKeyPair()->ExportFullKey());
    Bytes secretWithoutD = BuildStoredKey(true, real.n, real.e, "");
    Bytes publicWithD = BuildStoredKey(false, real.n, real.e, real.d);
    Bytes wrongInnerLength = BuildStoredKey(false, real.n, real.e, "");
    klhelper::WriteLE16(&wrongInnerLength[10], 255);
    Bytes shortBody = FromHex(
        "0800040000000100"
        "08000000");

    struct Case
    {
        const char* name;
        Bytes stored;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty", Bytes(), "StoredDataKeyRSA: empty key import"},
        {"AES type", FromHex("0800000002000200"), "StoredDataKey::GetKeyType: invalid keytype"},
        {"body under 8 bytes", shortBody, "UnpackKey: not enought data"},
        {"inner lengths disagree", wrongInnerLength, "UnpackKey: wrong length"},
        {"secret flag without d", secretWithoutD, "UnpackKey: invalid header"},
        {"d without secret flag", publicWithD, "UnpackKey: invalid header"},
        {"even modulus", BuildStoredKey(false, "0100", "11", ""),
         "StoredDataKeyRSA: invalid public key"},
        {"exponent not below n", BuildStoredKey(false, "0d", "11", ""),
         "StoredDataKeyRSA: invalid public key"},
        {"d not matching n and e", BuildStoredKey(true, real.n, real.e, real.n),
         "Could not load PrivateKey, error: \"InvertibleRSAFunction: input is not a valid RSA "
         "private key\""},
        // 105 = 3 * 5 * 7 and 5 * 5 = 1 mod lcm(2, 4, 6): the factors come out as 21 and 5.
        {"composite factor", BuildStoredKey(true, "69", "05", "05"),
         "StoredDataKeyRSA: invalid private key"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectImportError(c.stored, c.message);
    }
}

// The library's factor recovery never returns for these values; the import
// must refuse them instead of hanging.
TEST(CryptoKeyRSATest, PrivateValuesWithoutRecoverableFactorsAreRefused)
{
    const std::string refused =
        "Could not load PrivateKey, error: \"no factor of the modulus can be recovered from the "
        "private exponent\"";
    // e·d = 1; a modulus of 1; a prime modulus (2^127 - 1) with e·d - 1 = 2·(n - 1)/2 · 2.
    ExpectImportError(BuildStoredKey(true, "dd", "01", "01"), refused);
    ExpectImportError(BuildStoredKey(true, "01", "03", "03"), refused);
    ExpectImportError(BuildStoredKey(true, "7fffffffffffffffffffffffffffffff", "01",
                                     "7fffffffffffffffffffffffffffffff"),
                      refused);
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
        return hex.substr(0, 2) == "00" ? hex.substr(2) : hex;
    };
    const PackedFields fields = ParseExport(key->ExportFullKey());
    EXPECT_EQ(section("modulus:", "publicExponent"), fields.n);
    EXPECT_NE(text.output.find("publicExponent: 17 (0x11)"), std::string::npos);
    EXPECT_EQ(section("privateExponent:", "prime1"), fields.d);
}

}  // namespace

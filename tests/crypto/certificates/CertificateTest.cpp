#include "crypto/certificates/Certificate.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/wire/BCommand.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/random/RandomBytes.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"

namespace
{

using klencrypt::Certificate;
using klencrypt::CertificateMachine;
using klencrypt::CertificateMutable;
using kltest::Bytes;

klhelper::BCommand EmptyCertificateRecord()
{
    return klhelper::BCommand(klencrypt::CertificateCommandType, klencrypt::CertificateCommandClass,
                              nullptr);
}

// A record with an imported key and the given list and signature bytes.
klhelper::BCommand RecordWithList(const Bytes& list, const Bytes& signature)
{
    klhelper::BCommand record = EmptyCertificateRecord();
    record.AddParam(klencrypt::CertFieldPublicKey,
                    kltest::SharedRsaKeyPair()->ExportEncryptionKey());
    record.AddParamGUID(klencrypt::CertFieldID, kltest::IdOf(0x11).bytes);
    record.AddParam(klencrypt::CertFieldType, kltest::LE32(klencrypt::CERT_MACHINE));
    record.AddParam(klencrypt::CertFieldSignedFields, kltest::ToTuple(list));
    if (!signature.empty())
    {
        record.AddParam(klencrypt::CertFieldSignature, kltest::ToTuple(signature));
    }
    return record;
}

TEST(CertificateMutableTest, NewRecordHoldsOnlyTypeClassAndTheList)
{
    const CertificateMutable building;
    EXPECT_TRUE(building.IsValid());
    // type 18, 2 parameters: 9 = {9}, 254 = {15}.
    EXPECT_EQ(
        "1202"
        "09"
        "01000000"
        "09"
        "fe"
        "01000000"
        "0f",
        kltest::ToHex(building.Serialize()));
    EXPECT_EQ(Bytes{9}, building.GetSingedFields().first);
}

TEST(CertificateMutableTest, SettersWriteTheRecordLayout)
{
    const auto key = kltest::SharedRsaKeyPair();
    CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_MACHINE);
    building.SetCertificateID(kltest::IdOf(0xA1));
    building.SetPublicKey(key);
    building.SetQuorlixID(0x01020304);
    building.SetProviderIDs({7, 0x0A0B0C0D});
    building.SetSignerID(kltest::IdOf(0xB2));

    const klhelper::BCommand record = klhelper::DeserializeBCommand(building.Serialize());
    EXPECT_EQ(18, record.GetCommandType());
    EXPECT_EQ(kltest::ToHex(kltest::ToTuple(Bytes(16, 0xA1))), kltest::ToHex(record.GetParam(1)));
    EXPECT_TRUE(record.GetParam(2).ContentEquals(key->ExportEncryptionKey()));
    EXPECT_EQ(273u, record.GetParam(2).Length());
    EXPECT_EQ("02000000", kltest::ToHex(record.GetParam(3)));
    EXPECT_EQ("04030201", kltest::ToHex(record.GetParam(4)));
    EXPECT_EQ("070000000d0c0b0a", kltest::ToHex(record.GetParam(5)));
    EXPECT_EQ(kltest::ToHex(kltest::ToTuple(Bytes(16, 0xB2))), kltest::ToHex(record.GetParam(8)));
    EXPECT_EQ(
        "010203040508"
        "09",
        kltest::ToHex(record.GetParam(9)));
    EXPECT_FALSE(record.HasParam(10));
    EXPECT_EQ("0f", kltest::ToHex(record.GetParam(254)));

    // The certificate's key is imported from the record: public part only.
    const auto publicKey = building.GetPublicKey().first;
    EXPECT_FALSE(publicKey->HasSecretPart());
    EXPECT_NE(key, publicKey);
}

TEST(CertificateMutableTest, SignedFlagsFollowTheSignatureAndTheList)
{
    CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_CA);
    building.SetCertificateID(kltest::IdOf(1));
    building.SetPublicKey(kltest::SharedRsaKeyPair());
    EXPECT_FALSE(building.IsFieldSigned(1)) << "no signature yet";

    building.SetSignature(kltest::ToTuple(Bytes(256, 0x5A)));
    const Certificate read(building.Serialize());
    for (const Certificate* certificate : {static_cast<const Certificate*>(&building), &read})
    {
        EXPECT_TRUE(certificate->GetCertificateID().second);
        EXPECT_TRUE(certificate->GetCertificateType().second);
        EXPECT_TRUE(certificate->GetSingedFields().second);
        EXPECT_FALSE(certificate->GetSignerID().second) << "8 is not listed";
        EXPECT_TRUE(certificate->IsFieldSigned(2));
        EXPECT_FALSE(certificate->IsFieldSigned(4));
    }

    // A setter whose field is already listed keeps the (now stale) signature;
    // one whose field is new drops it.
    building.SetCertificateID(kltest::IdOf(2));
    EXPECT_TRUE(building.IsFieldSigned(1));
    EXPECT_EQ(256u, building.GetSignature().Length());
    building.SetSignerID(kltest::IdOf(3));
    EXPECT_FALSE(building.IsFieldSigned(1));
    EXPECT_EQ(0u, building.GetSignature().Length());
    EXPECT_FALSE(klhelper::DeserializeBCommand(building.Serialize()).HasParam(10));
}

TEST(CertificateMutableTest, SignatureDroppedOnlyWhenTheSetFieldIsNew)
{
    struct Case
    {
        const char* name;
        Bytes list;
        std::function<void(CertificateMutable&)> set;
        bool keepsSignature;
    };
    const std::vector<Case> cases = {
        {"type, 3 not listed", {1, 9}, [](auto& m) { m.SetCertificateType(1); }, false},
        {"type, 3 listed", {1, 3, 9}, [](auto& m) { m.SetCertificateType(1); }, true},
        {"signer, 8 listed", {1, 8, 9}, [](auto& m) { m.SetSignerID(kltest::IdOf(4)); }, true},
        {"signer, 8 not listed", {1, 9}, [](auto& m) { m.SetSignerID(kltest::IdOf(4)); }, false},
        {"IDs, 5 not listed", {9}, [](auto& m) { m.SetProviderIDs({}); }, false},
        {"signature itself", {9}, [](auto& m) { m.SetSignature(kltest::ToTuple(Bytes{1})); }, true},
    };
    for (const Case& c : cases)
    {
        CertificateMutable building(
            kltest::CertificateFrom(RecordWithList(c.list, Bytes(256, 0x77))));
        ASSERT_TRUE(building.IsFieldSigned(9)) << c.name;
        c.set(building);
        EXPECT_EQ(c.keepsSignature, building.IsFieldSigned(9)) << c.name;
        EXPECT_EQ(c.keepsSignature, building.GetSignature().Length() != 0) << c.name;
    }
}

TEST(CertificateMutableTest, EmptyProviderListIsSignedButNotWritten)
{
    CertificateMutable building;
    building.SetProviderIDs({});
    EXPECT_FALSE(klhelper::DeserializeBCommand(building.Serialize()).HasParam(5));
    EXPECT_EQ(Bytes({5, 9}), building.GetSingedFields().first);
    EXPECT_EQ(
        "05"
        "00000000"
        "09"
        "02000000"
        "0509",
        kltest::ToHex(building.GetSignableBytes()));
}

TEST(CertificateMutableTest, NonRsaKeyIsRefusedAfterListingTheField)
{
    CertificateMutable building;
    EXPECT_THROW(building.SetPublicKey(std::make_shared<klencrypt::CryptoKeyAES>(false)),
                 klencrypt::CryptoException);
    EXPECT_EQ(Bytes({2, 9}), building.GetSingedFields().first);
}

TEST(CertificateMutableTest, CopiesAreDeep)
{
    CertificateMutable original;
    original.SetQuorlixID(1);
    CertificateMutable copy(original);
    copy.SetQuorlixID(2);
    CertificateMutable assigned;
    assigned = original;
    assigned.SetQuorlixID(3);
    const auto quorlixID = [](const Certificate& c)
    { return kltest::ToHex(klhelper::DeserializeBCommand(c.Serialize()).GetParam(4)); };
    EXPECT_EQ("01000000", quorlixID(original));
    EXPECT_EQ("02000000", quorlixID(copy));
    EXPECT_EQ("03000000", quorlixID(assigned));
}

TEST(CertificateMutableTest, InvalidSourceThrows)
{
    EXPECT_THROW(CertificateMutable{Certificate()}, klencrypt::SecureNetworkException);
}

TEST(CertificateTest, SignableBytesFollowTheListInStoredOrder)
{
    klhelper::BCommand record = RecordWithList({1, 6, 3}, {});
    const Bytes id(16, 0x11);
    const std::string expected =
        "01"
        "10000000" +
        kltest::ToHex(id.data(), 16) +
        "06"
        "00000000"  // listed but absent
        "03"
        "04000000"
        "02000000";  // type
    EXPECT_EQ(expected, kltest::ToHex(klencrypt::GetSignableBytes(record, 9)));
    EXPECT_EQ(expected, kltest::ToHex(kltest::CertificateFrom(record).GetSignableBytes()));
    EXPECT_EQ("", kltest::ToHex(klencrypt::GetSignableBytes(record, 77))) << "no list";
}

// No list the product writes names a field twice; a repeated number would
// only let a forged record multiply the bytes to sign.
TEST(CertificateTest, SignableBytesRefuseAFieldListedTwice)
{
    const Bytes lists[] = {{1, 1}, {1, 3, 2, 3}, {9, 2, 9}, {6, 1, 6}, {255, 0, 255}};
    for (const Bytes& list : lists)
    {
        SCOPED_TRACE(kltest::ToHex(list.data(), list.size()));
        const klhelper::BCommand record = RecordWithList(list, {});
        kltest::ExpectCryptoError([&] { klencrypt::GetSignableBytes(record, 9); },
                                  "GetSignableBytes: a field is listed twice",
                                  klencrypt::CryptoReasonBadInput);
        kltest::ExpectCryptoError([&] { kltest::CertificateFrom(record).GetSignableBytes(); },
                                  "GetSignableBytes: a field is listed twice",
                                  klencrypt::CryptoReasonBadInput);
    }
}

TEST(CertificateTest, SignedOnlyWithSignatureAndNineListed)
{
    struct Case
    {
        const char* name;
        Bytes list;
        Bytes signature;
        bool isSigned;
    };
    const Case cases[] = {
        {"signature and 9", {1, 2, 3, 9}, Bytes(256, 1), true},
        {"signature without 9", {1, 2, 3}, Bytes(256, 1), false},
        {"9 without signature", {1, 2, 3, 9}, {}, false},
    };
    for (const Case& c : cases)
    {
        const Certificate certificate =
            kltest::CertificateFrom(RecordWithList(c.list, c.signature));
        ASSERT_TRUE(certificate.IsValid()) << c.name;
        for (std::uint8_t field : {1, 2, 3})
        {
            EXPECT_EQ(c.isSigned, certificate.IsFieldSigned(field)) << c.name;
        }
        EXPECT_FALSE(certificate.IsFieldSigned(8)) << c.name;
        if (!c.isSigned)
        {
            EXPECT_EQ(std::wstring::npos, certificate.ToString().find(L"(s)")) << c.name;
        }
    }
}

TEST(CertificateTest, RecordsThatAreNoCertificateReadAsInvalid)
{
    kltest::LogCapture log;
    klhelper::BCommand wrongType = RecordWithList({9}, {});
    wrongType.SetCommandType(17);
    klhelper::BCommand wrongClass = RecordWithList({9}, {});
    wrongClass.AddParam(254, kltest::ToTuple(Bytes{16}));
    klhelper::BCommand badKey = RecordWithList({9}, {});
    badKey.AddParam(2, kltest::ToTuple(Bytes(273, 0)));
    const auto good = RecordWithList({9}, {}).Serialize();

    struct Case
    {
        const char* name;
        klhelper::ByteArrayTuple bytes;
        const char* logged;  // nullptr: nothing logged
    };
    const std::vector<Case> cases = {
        {"other type", wrongType.Serialize(), nullptr},
        {"other class", wrongClass.Serialize(), nullptr},
        {"type and class only", EmptyCertificateRecord().Serialize(),
         "Certificate::Certificate: Invalid public key:  exception: StoredDataKeyRSA: empty key "
         "import"},
        {"key that does not import", badKey.Serialize(),
         "Certificate::Certificate: Invalid public key: "},
        {"truncated", klhelper::ByteArrayTuple::Copy(good.Data(), good.Length() - 3),
         "Certificate::Certificate, error parsing Certificate exception: not enough data"},
        {"no bytes", klhelper::ByteArrayTuple(), nullptr},
    };
    for (const Case& c : cases)
    {
        log.Mark();
        const Certificate certificate(c.bytes);
        EXPECT_FALSE(certificate.IsValid()) << c.name;
        EXPECT_EQ(L"Invalid Certificate", certificate.ToString()) << c.name;
        if (c.logged != nullptr)
        {
            EXPECT_NE(std::string::npos, log.SinceMark().find(c.logged))
                << c.name << ": " << log.SinceMark();
        }
    }
}

// Parameter 2 holds a public key only. A blob with the secret-part flag is
// refused before its body is read, so that a forged private part (here one
// whose factors can never be recovered) costs nothing.
TEST(CertificateTest, KeyWithSecretPartReadsAsInvalid)
{
    kltest::LogCapture log;
    struct Case
    {
        const char* name;
        klhelper::ByteArrayTuple key;
    };
    const Case cases[] = {
        {"a genuine pair's full export", kltest::SharedRsaKeyPair()->ExportFullKey()},
        {"a prime modulus with matching exponents",
         kltest::ToTuple(kltest::PrimeModulusSecretKey())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klhelper::BCommand record = RecordWithList({1, 2, 3, 9}, {});
        record.AddParam(klencrypt::CertFieldPublicKey, c.key);
        log.Mark();
        kltest::FinishesWithin(std::chrono::seconds(60), c.name,
                               [&] { EXPECT_FALSE(kltest::CertificateFrom(record).IsValid()); });
        EXPECT_NE(std::string::npos,
                  log.SinceMark().find("Certificate::Certificate: Invalid public key:  exception: "
                                       "StoredDataKeyRSA: secret part in a public key import"))
            << log.SinceMark();
    }
}

TEST(CertificateTest, GettersOfAnInvalidCertificateThrow)
{
    const Certificate empty;
    const CertificateMachine machine;
    const std::vector<std::pair<std::string, std::function<void()>>> getters = {
        {"GetCertificateID: !IsValid()", [&] { empty.GetCertificateID(); }},
        {"GetPublicKey: !IsValid()", [&] { empty.GetPublicKey(); }},
        {"GetSignerID: !IsValid()", [&] { empty.GetSignerID(); }},
        {"GetSignature: !IsValid()", [&] { empty.GetSignature(); }},
        {"GetCertificateType: !IsValid()", [&] { empty.GetCertificateType(); }},
        {"Certificate::Serialize: !IsValid()", [&] { empty.Serialize(); }},
        {"GetSingedFields: !IsValid()", [&] { empty.GetSingedFields(); }},
        {"GetSignableBytes: !IsValid()", [&] { empty.GetSignableBytes(); }},
        {"CertificateMachine::GetQuorlixID: !IsValid()", [&] { machine.GetQuorlixID(); }},
        {"CertificateMachine::GetProviderIDs: !IsValid()", [&] { machine.GetProviderIDs(); }},
    };
    for (const auto& [message, call] : getters)
    {
        try
        {
            call();
            ADD_FAILURE() << message << " did not throw";
        }
        catch (const klencrypt::SecureNetworkException& error)
        {
            EXPECT_EQ(message, error.what());
        }
    }
    EXPECT_FALSE(empty.IsFieldSigned(9));
    EXPECT_EQ(L"Invalid Certificate No Machine Data", machine.ToString());
}

TEST(CertificateTest, CopiesShareValidRecordsAndDropInvalidOnes)
{
    const Certificate original = kltest::CertificateFrom(RecordWithList({1, 9}, Bytes(8, 1)));
    const Certificate copy(original);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(original.GetPublicKey().first, copy.GetPublicKey().first);
    EXPECT_TRUE(copy.IsFieldSigned(1));

    Certificate assigned = original;
    assigned = Certificate();
    EXPECT_FALSE(assigned.IsValid());
}

TEST(CertificateMachineTest, ReadsMachineFieldsAndRefusesOtherTypes)
{
    klhelper::BCommand record = RecordWithList({1, 2, 3, 4, 5, 9}, Bytes(256, 3));
    record.AddParam(4, kltest::LE32(42));
    record.AddParam(5, kltest::ToTuple(kltest::FromHex("0700000009000000ff")));  // 1 byte too many
    const CertificateMachine machine(record.Serialize());
    ASSERT_TRUE(machine.IsValid());
    EXPECT_EQ(std::make_pair(42u, true), machine.GetQuorlixID());
    EXPECT_EQ(std::vector<std::uint32_t>({7, 9}), machine.GetProviderIDs().first);
    EXPECT_TRUE(machine.GetProviderIDs().second);

    record.AddParam(3, kltest::LE32(klencrypt::CERT_CA));
    const Certificate ca = kltest::CertificateFrom(record);
    ASSERT_TRUE(ca.IsValid());
    EXPECT_FALSE(CertificateMachine(ca).IsValid());
    EXPECT_FALSE(CertificateMachine(record.Serialize()).IsValid());
    EXPECT_EQ(L"Invalid Certificate No Machine Data", CertificateMachine(ca).ToString());

    record.AddParam(3, kltest::LE32(klencrypt::CERT_MACHINE));
    record.AddParam(4, kltest::ToTuple(Bytes{1, 2}));  // not 4 bytes
    EXPECT_EQ(0u, CertificateMachine(record.Serialize()).GetQuorlixID().first);
}

TEST(CertificateMachineTest, ToStringNamesEveryFieldWithItsMark)
{
    klhelper::BCommand record = RecordWithList({1, 3, 4, 9}, Bytes(256, 3));
    record.AddParam(4, kltest::LE32(42));
    record.AddParam(5, kltest::ToTuple(kltest::FromHex("0700000009000000")));
    record.AddParamGUID(8, kltest::IdOf(0xAB).bytes);
    const std::wstring id = L"11111111-1111-1111-1111-111111111111";
    const std::wstring signer = L"abababab-abab-abab-abab-abababababab";
    EXPECT_EQ(L" Certificate: Type: CERT_MACHINE(s) ID: " + id + L"(s) Signer: " + signer +
                  L"(u) Signed Fields:1,3,4,9(s) Key: Type:1 Wrap: 0(u) QuorlixID: 42(s)"
                  L" AdditionalIDs: [ 7 9 ](u)",
              CertificateMachine(record.Serialize()).ToString());

    record.AddParam(3, kltest::LE32(77));
    record.AddParam(9, klhelper::ByteArrayTuple());
    EXPECT_EQ(L" Certificate: Type: 77(u) ID: " + id + L"(u) Signer: " + signer +
                  L"(u) Signed Fields:(u) Key: Type:1 Wrap: 0(u)",
              kltest::CertificateFrom(record).ToString());
}

TEST(RandomBytesTest, CountsAndFreshness)
{
    EXPECT_EQ(0u, klencrypt::CreateRandomBytes(0).GetLength());
    const auto first = klencrypt::CreateRandomBytes(16);
    const auto second = klencrypt::CreateRandomBytesTuple(16);
    EXPECT_EQ(16u, first.GetLength());
    EXPECT_EQ(16u, second.Length());
    EXPECT_FALSE(first == second);
}

}  // namespace

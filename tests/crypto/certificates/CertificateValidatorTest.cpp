#include "crypto/certificates/CertificateValidator.h"

#include <gtest/gtest.h>

#include <functional>

#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"

namespace
{

using klencrypt::Certificate;
using klencrypt::CertificateValidatorCA;
using klencrypt::CertificateValidatorMachine;

klhelper::BCommand MachineRecord(const std::vector<std::uint32_t>& providerIDs = {})
{
    return kltest::RecordOf(
        kltest::MakeMachineCertificate(kltest::CertificateKey(0), 5, providerIDs));
}

void SetList(klhelper::BCommand& record, const kltest::Bytes& list)
{
    record.AddParam(9, kltest::ToTuple(list));
}

TEST(CertificateValidatorTest, FormOfTheCertificate)
{
    const auto key = kltest::CertificateKey(0);
    struct Case
    {
        const char* name;
        std::function<void(klhelper::BCommand&)> change;
        bool passes;
        // A key blob with its private part does not even read as a certificate.
        bool reads = true;
    };
    const std::vector<Case> cases = {
        {"as built", [](auto&) {}, true},
        {"list in any order",
         [](auto& r) {
             SetList(r, {9, 5, 4, 3, 2, 1});
         },
         true},
        {"list lacks 1",
         [](auto& r) {
             SetList(r, {2, 3, 4, 5, 9});
         },
         false},
        {"list lacks 2",
         [](auto& r) {
             SetList(r, {1, 3, 4, 5, 9});
         },
         false},
        {"list lacks 3",
         [](auto& r) {
             SetList(r, {1, 2, 4, 5, 9});
         },
         false},
        {"list lacks 9",
         [](auto& r) {
             SetList(r, {1, 2, 3, 4, 5});
         },
         false},
        {"all-zero ID", [](auto& r) { r.AddParamGUID(1, kltest::IdOf(0).bytes); }, false},
        {"key with private part", [&](auto& r) { r.AddParam(2, key->ExportFullKey()); }, false,
         false},
        {"key that wraps nothing",
         [&](auto& r) { r.AddParam(2, kltest::SharedRsaKeyPair()->ExportEncryptionKey()); }, false},
        {"type 0", [](auto& r) { r.AddParam(3, kltest::LE32(0)); }, false},
        {"type missing", [](auto& r) { r.AddParam(3, kltest::ToTuple(kltest::Bytes{2})); }, false},
    };
    for (const Case& c : cases)
    {
        klhelper::BCommand record = MachineRecord();
        c.change(record);
        const Certificate certificate = kltest::CertificateFrom(record);
        ASSERT_EQ(c.reads, certificate.IsValid()) << c.name;
        CertificateValidatorMachine validator(5, {});
        EXPECT_EQ(c.passes, validator.Validate(certificate)) << c.name;
    }
    CertificateValidatorMachine validator(5, {});
    EXPECT_FALSE(validator.Validate(Certificate()));
}

TEST(CertificateValidatorTest, MachineIdsAndTheirSignedFlags)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> providerIDs;
        kltest::Bytes list;
        std::uint32_t expectedQuorlixID;
        std::vector<std::uint32_t> allowed;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"IDs listed and allowed", {7, 9}, {1, 2, 3, 4, 5, 9}, 5, {9, 7}, true},
        {"IDs not listed", {7, 9}, {1, 2, 3, 4, 9}, 5, {9, 7}, false},
        {"one ID not allowed", {7, 9}, {1, 2, 3, 4, 5, 9}, 5, {7}, false},
        {"no IDs, 5 not listed", {}, {1, 2, 3, 4, 9}, 5, {}, true},
        {"no IDs, any allowed", {}, {1, 2, 3, 4, 5, 9}, 5, {1}, true},
        {"other QuorlixID", {}, {1, 2, 3, 4, 5, 9}, 6, {}, false},
        {"QuorlixID not listed", {}, {1, 2, 3, 5, 9}, 5, {}, false},
    };
    for (const Case& c : cases)
    {
        klhelper::BCommand record = MachineRecord(c.providerIDs);
        SetList(record, c.list);
        CertificateValidatorMachine validator(c.expectedQuorlixID, c.allowed);
        EXPECT_EQ(c.passes, validator.Validate(kltest::CertificateFrom(record))) << c.name;
    }
}

TEST(CertificateValidatorTest, EachValidatorAcceptsItsOwnKind)
{
    const kltest::TestCA ca = kltest::MakeTestCA(kltest::CertificateKey(0));
    const Certificate machine = kltest::CertificateFrom(MachineRecord());
    CertificateValidatorCA caValidator;
    CertificateValidatorMachine machineValidator(5, {});
    EXPECT_TRUE(caValidator.Validate(ca.certificate));
    EXPECT_FALSE(caValidator.Validate(machine));
    EXPECT_TRUE(machineValidator.Validate(machine));
    EXPECT_FALSE(machineValidator.Validate(ca.certificate));
}

}  // namespace

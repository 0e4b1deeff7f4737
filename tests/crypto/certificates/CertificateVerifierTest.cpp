#include "crypto/certificates/CertificateVerifier.h"

#include <gtest/gtest.h>

#include <functional>

#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"

namespace
{

using klencrypt::Certificate;
using klencrypt::CertificateValidator;
using klencrypt::CertificateValidatorCA;
using klencrypt::CertificateValidatorMachine;
using klencrypt::CertificateVerifier;

constexpr std::uint32_t QuorlixID = 123456789;

std::shared_ptr<CertificateValidator> MachineValidator(std::uint32_t quorlixID = QuorlixID,
                                                       std::vector<std::uint32_t> allowed = {7, 9})
{
    return std::make_shared<CertificateValidatorMachine>(quorlixID, std::move(allowed));
}

// A test CA and a machine certificate it signed.
class CertificateVerifierTest : public ::testing::Test
{
protected:
    CertificateVerifierTest()
        : m_ca(kltest::MakeTestCA(kltest::CertificateKey(0))),
          m_signed(m_ca.Authority().SignCertificate(
              kltest::MakeMachineCertificate(kltest::CertificateKey(1), QuorlixID, {9, 7}),
              MachineValidator()))
    {
    }

    bool Verify(const Certificate& certificate, const Certificate& ca,
                const std::shared_ptr<CertificateValidator>& validator) const
    {
        return CertificateVerifier().Verify(certificate, ca, validator);
    }

    kltest::LogCapture m_log;
    kltest::TestCA m_ca;
    Certificate m_signed;
};

TEST_F(CertificateVerifierTest, CertificateSignedByTheCaVerifies)
{
    EXPECT_EQ(m_ca.certificate.GetCertificateID().first, m_signed.GetSignerID().first);
    EXPECT_TRUE(Verify(m_signed, m_ca.certificate, MachineValidator()));
    EXPECT_TRUE(Verify(klencrypt::CertificateMachine(m_signed.Serialize()), m_ca.certificate,
                       MachineValidator()));
    // The CA certificate verifies against itself as a CA.
    EXPECT_TRUE(
        Verify(m_ca.certificate, m_ca.certificate, std::make_shared<CertificateValidatorCA>()));
}

// Every signed field is covered: a change that the validator still accepts
// is caught by the signature (or, for the signer, by the signer check).
TEST_F(CertificateVerifierTest, ChangingAnySignedFieldFailsVerification)
{
    const auto otherKey = kltest::CertificateKey(2);
    struct Case
    {
        std::uint8_t field;
        std::function<void(klhelper::BCommand&)> change;
        std::shared_ptr<CertificateValidator> validator;  // one that accepts the change
    };
    const auto flipLastByte = [](std::uint8_t field)
    {
        return [field](klhelper::BCommand& record)
        {
            kltest::Bytes bytes = kltest::ToBytes(record.GetParam(field));
            bytes.back() ^= 0x01;
            record.AddParam(field, kltest::ToTuple(bytes));
        };
    };
    const std::vector<Case> cases = {
        {1, flipLastByte(1), MachineValidator()},
        {2, [&](auto& r) { r.AddParam(2, otherKey->ExportEncryptionKey()); }, MachineValidator()},
        {3, [](auto& r) { r.AddParam(3, kltest::LE32(klencrypt::CERT_CA)); },
         std::make_shared<CertificateValidatorCA>()},
        {4, [](auto& r) { r.AddParam(4, kltest::LE32(QuorlixID + 1)); },
         MachineValidator(QuorlixID + 1)},
        {5, [](auto& r) { r.AddParam(5, kltest::ToTuple(kltest::FromHex("0700000009000000"))); },
         MachineValidator()},
        {8, flipLastByte(8), MachineValidator()},
        {9,
         [](auto& r) {
             r.AddParam(9, kltest::ToTuple(kltest::Bytes{9, 8, 5, 4, 3, 2, 1}));
         },
         MachineValidator()},
        {10, flipLastByte(10), MachineValidator()},
    };

    const auto listed = m_signed.GetSingedFields().first;
    for (const std::uint8_t field : listed)
    {
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                                [field](const Case& c) { return c.field == field; }))
            << "no case changes signed field " << int(field);
    }
    for (const Case& c : cases)
    {
        klhelper::BCommand record = kltest::RecordOf(m_signed);
        c.change(record);
        const Certificate changed = kltest::CertificateFrom(record);
        ASSERT_TRUE(changed.IsValid()) << "field " << int(c.field);
        EXPECT_TRUE(c.validator->Validate(changed)) << "field " << int(c.field);
        EXPECT_FALSE(Verify(changed, m_ca.certificate, c.validator)) << "field " << int(c.field);
    }

    // Parameters outside the list are not covered.
    klhelper::BCommand record = kltest::RecordOf(m_signed);
    record.AddParam(6, kltest::ToTuple(std::string("not signed")));
    EXPECT_TRUE(Verify(kltest::CertificateFrom(record), m_ca.certificate, MachineValidator()));
}

TEST_F(CertificateVerifierTest, WrongCaIsRefused)
{
    const kltest::TestCA otherCA = kltest::MakeTestCA(kltest::CertificateKey(2));
    m_log.Mark();
    EXPECT_FALSE(Verify(m_signed, otherCA.certificate, MachineValidator()));
    EXPECT_NE(std::string::npos,
              m_log.SinceMark().find("CertificateVerifier::Verify: Certificate not signed by "
                                     "expected CA-Certificate: candidate: Certificate: Type: "
                                     "CERT_MACHINE"))
        << m_log.SinceMark();

    // An impostor CA that copies the ID but has its own key.
    const kltest::TestCA impostor =
        kltest::MakeTestCA(kltest::CertificateKey(2), m_ca.certificate.GetCertificateID().first);
    m_log.Mark();
    EXPECT_FALSE(Verify(m_signed, impostor.certificate, MachineValidator()));
    EXPECT_EQ("", m_log.SinceMark()) << "a signature that does not verify is not logged";

    m_log.Mark();
    EXPECT_FALSE(Verify(m_signed, Certificate(), MachineValidator()));
    EXPECT_NE(std::string::npos,
              m_log.SinceMark().find("CertificateVerifier::Verify: invalid CA Certificate"));
}

TEST_F(CertificateVerifierTest, CertificatesTheValidatorRefusesAreLogged)
{
    struct Case
    {
        const char* name;
        Certificate certificate;
        std::shared_ptr<CertificateValidator> validator;
    };
    const std::vector<Case> cases = {
        {"other machine", m_signed, MachineValidator(QuorlixID + 1)},
        {"machine as CA", m_signed, std::make_shared<CertificateValidatorCA>()},
        {"no validator", m_signed, nullptr},
        {"empty certificate", Certificate(), MachineValidator()},
    };
    for (const Case& c : cases)
    {
        m_log.Mark();
        EXPECT_FALSE(Verify(c.certificate, m_ca.certificate, c.validator)) << c.name;
        EXPECT_NE(std::string::npos,
                  m_log.SinceMark().find("CertificateVerifier::Verify: Not all required fields "
                                         "are signed: candidate:"))
            << c.name << ": " << m_log.SinceMark();
    }
}

// Signed by the CA over a list that lacks 8: the signer is not a signed
// field, so the certificate is refused before its signature is checked.
TEST_F(CertificateVerifierTest, SignerOutsideTheListIsRefused)
{
    klhelper::BCommand record =
        kltest::RecordOf(kltest::MakeMachineCertificate(kltest::CertificateKey(1), QuorlixID, {}));
    record.AddParamGUID(8, m_ca.certificate.GetCertificateID().first.bytes);
    const klencrypt::SignatureRSA_SHA2_512 signer(m_ca.key);
    record.AddParam(10, signer.Sign(klencrypt::GetSignableBytes(record, 9)));
    const Certificate certificate = kltest::CertificateFrom(record);
    ASSERT_TRUE(certificate.IsFieldSigned(9));

    m_log.Mark();
    EXPECT_FALSE(Verify(certificate, m_ca.certificate, MachineValidator()));
    EXPECT_NE(std::string::npos,
              m_log.SinceMark().find("Certificate not signed by expected CA-Certificate"))
        << m_log.SinceMark();
}

// A forged 20 KB record whose signed-field list names a 10 KB field 10,000
// times would make about 100 MB of bytes to sign; it is refused at once.
TEST_F(CertificateVerifierTest, SignedFieldListWithRepeatsIsRefused)
{
    klhelper::BCommand record = kltest::RecordOf(m_signed);
    kltest::Bytes providers;
    for (int i = 0; i < 2500; ++i)
    {
        providers.insert(providers.end(), {7, 0, 0, 0});
    }
    record.AddParam(5, kltest::ToTuple(providers));
    kltest::Bytes list = {1, 2, 3, 4, 5, 8, 9};
    list.insert(list.end(), 10000, 5);
    record.AddParam(9, kltest::ToTuple(list));
    const Certificate forged = kltest::CertificateFrom(record);
    ASSERT_TRUE(forged.IsValid());
    EXPECT_LT(record.GetSerializedSize(), 21000u);

    m_log.Mark();
    EXPECT_FALSE(Verify(forged, m_ca.certificate, MachineValidator()));
    EXPECT_NE(std::string::npos,
              m_log.SinceMark().find("GetSignableBytes: a field is listed twice"))
        << m_log.SinceMark();
}

TEST_F(CertificateVerifierTest, UnsignedCertificateIsRefused)
{
    const Certificate unsignedCertificate =
        kltest::MakeMachineCertificate(kltest::CertificateKey(1), QuorlixID, {});
    EXPECT_FALSE(Verify(unsignedCertificate, m_ca.certificate, MachineValidator()));
}

}  // namespace

#include "crypto/certificates/CertificateValidityResult.h"

#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <functional>

#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"

namespace
{

using boost::posix_time::ptime;
using klencrypt::Certificate;
using klencrypt::CertificateValidityResult;

const ptime Midnight2030(boost::gregorian::date(2030, 1, 1));

// A test CA, a machine certificate it signed and a way to write results.
class CertificateValidityResultTest : public ::testing::Test
{
protected:
    CertificateValidityResultTest()
        : m_ca(kltest::MakeTestCA(kltest::CertificateKey(0))),
          m_certificate(m_ca.Authority().SignCertificate(
              kltest::MakeMachineCertificate(kltest::CertificateKey(1), 5, {}),
              std::make_shared<klencrypt::CertificateValidatorMachine>(
                  5, std::vector<std::uint32_t>{})))
    {
    }

    // The answer of a CA server: fields 1 to 4, listed in 3 and signed.
    klhelper::BCommand Result(const std::string& validUntil,
                              const kltest::Bytes& list = {1, 2, 3, 4}) const
    {
        klhelper::BCommand result(40, 15, nullptr);
        result.AddParam(1, validUntil);
        result.AddParamGUID(2, m_certificate.GetCertificateID().first.bytes);
        result.AddParam(3, kltest::ToTuple(list));
        result.AddParamGUID(4, m_ca.certificate.GetCertificateID().first.bytes);
        Sign(result, m_ca.key);
        return result;
    }

    static void Sign(klhelper::BCommand& result, const std::shared_ptr<klencrypt::CryptoKey>& key)
    {
        result.AddParam(
            5, klencrypt::SignatureRSA_SHA2_512(key).Sign(klencrypt::GetSignableBytes(result, 3)));
    }

    bool Check(const klhelper::BCommand& result, const ptime& reference) const
    {
        return CertificateValidityResult(result.Serialize())
            .Check(m_certificate, m_ca.certificate, reference);
    }

    kltest::LogCapture m_log;
    kltest::TestCA m_ca;
    Certificate m_certificate;
};

TEST_F(CertificateValidityResultTest, ValidUntilAgainstTheReferenceTime)
{
    const auto second = boost::posix_time::seconds(1);
    const auto micro = boost::posix_time::microseconds(1);
    struct Case
    {
        const char* validUntil;
        ptime reference;
        bool passes;
    };
    const Case cases[] = {
        {"20300101T000000.000000", Midnight2030 - second, true},
        {"20300101T000000.000000", Midnight2030, true},
        {"20300101T000000.000000", Midnight2030 + micro, false},
        {"20300101", Midnight2030, true},
        {"20300101", Midnight2030 + micro, false},
        {"20300101T000000", Midnight2030, true},
        {"20300101T123000.5", Midnight2030 + boost::posix_time::time_duration(12, 30, 0, 500000),
         true},
        {"20300101T123000.5", Midnight2030 + boost::posix_time::time_duration(12, 30, 0, 500001),
         false},
        {"20291231T235959.999999", Midnight2030 - micro, true},
        {"20291231T235959.999999", Midnight2030, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.passes, Check(Result(c.validUntil), c.reference))
            << c.validUntil << " at " << boost::posix_time::to_iso_string(c.reference);
    }
    // The form boost.date_time itself writes.
    const ptime written = Midnight2030 + boost::posix_time::time_duration(1, 2, 3, 456);
    EXPECT_TRUE(Check(Result(boost::posix_time::to_iso_string(written)), written));
}

TEST_F(CertificateValidityResultTest, MalformedValidUntilIsLoggedAndRefused)
{
    const char* texts[] = {"20301301",
                           "20300230",
                           "2030010",
                           "203001011",
                           "2030O101",
                           "20300101T1200",
                           "20300101T240000",
                           "20300101T120000.1234567",
                           "20300101T120000..5",
                           "",
                           "20300101T12000a"};
    for (const char* text : texts)
    {
        m_log.Mark();
        EXPECT_FALSE(Check(Result(text), Midnight2030 - boost::posix_time::hours(24 * 365)))
            << text;
        EXPECT_NE(std::string::npos,
                  m_log.SinceMark().find("CertificateValidityResult::Check: Parsing of "
                                         "CARevocationCheckResult_ValidUntil failed with "
                                         "exception: exception: "))
            << text << ": " << m_log.SinceMark();
    }
}

TEST_F(CertificateValidityResultTest, ResultMustBeAboutThisCertificateAndCaAndSigned)
{
    const ptime before = Midnight2030 - boost::posix_time::hours(1);
    const auto otherKey = kltest::CertificateKey(2);
    struct Case
    {
        const char* name;
        std::function<void(klhelper::BCommand&)> change;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"as answered", [](auto&) {}, true},
        {"other certificate", [](auto& r) { r.AddParamGUID(2, kltest::IdOf(7).bytes); }, false},
        {"other CA", [](auto& r) { r.AddParamGUID(4, kltest::IdOf(7).bytes); }, false},
        {"ID of 15 bytes", [](auto& r) { r.AddParam(2, r.GetParam(2).Data(), 15); }, false},
        {"ValidUntil extended after signing",
         [](auto& r) { r.AddParam(1, std::string("20990101")); }, false},
        {"signed by another key", [&](auto& r) { Sign(r, otherKey); }, false},
        {"signature cut short", [](auto& r) { r.AddParam(5, r.GetParam(5).Data(), 255); }, false},
        {"no signature", [](auto& r) { r.AddParam(5, klhelper::ByteArrayTuple()); }, false},
        {"list lacks 4, still signed",
         [this](auto& r)
         {
             r.AddParam(3, kltest::ToTuple(kltest::Bytes{1, 2, 3}));
             Sign(r, m_ca.key);
         },
         false},
    };
    for (const Case& c : cases)
    {
        klhelper::BCommand result = Result("20300101");
        c.change(result);
        EXPECT_EQ(c.passes, Check(result, before)) << c.name;
    }
}

TEST_F(CertificateValidityResultTest, CertificatesAndBytesThatDoNotFit)
{
    const ptime before = Midnight2030 - boost::posix_time::hours(1);
    const auto serialized = Result("20300101").Serialize();

    EXPECT_FALSE(CertificateValidityResult(klhelper::ByteArrayTuple::Copy(serialized.Data(), 20))
                     .Check(m_certificate, m_ca.certificate, before));
    EXPECT_FALSE(CertificateValidityResult(klhelper::ByteArrayTuple())
                     .Check(m_certificate, m_ca.certificate, before));

    const CertificateValidityResult result(serialized);
    m_log.Mark();
    EXPECT_FALSE(result.Check(Certificate(), m_ca.certificate, before));
    EXPECT_NE(std::string::npos,
              m_log.SinceMark().find("CertificateValidityResult::Check: certificate not valid"));
    m_log.Mark();
    EXPECT_FALSE(result.Check(m_certificate, Certificate(), before));
    EXPECT_NE(
        std::string::npos,
        m_log.SinceMark().find("CertificateValidityResult::Check: No CA Certificate present"));

    // The certificate must name the CA as its signer.
    const Certificate unsignedCertificate = kltest::MakeMachineCertificate(
        kltest::CertificateKey(1), 5, {}, m_certificate.GetCertificateID().first);
    EXPECT_FALSE(result.Check(unsignedCertificate, m_ca.certificate, before));
    EXPECT_TRUE(result.Check(m_certificate, m_ca.certificate, before));
}

}  // namespace

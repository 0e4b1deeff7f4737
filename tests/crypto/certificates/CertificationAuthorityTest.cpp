#include "crypto/certificates/CertificationAuthority.h"

#include <gtest/gtest.h>

#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"

namespace
{

using klencrypt::Certificate;
using klencrypt::CertificateException;
using klencrypt::CertificateValidatorMachine;
using klencrypt::CertificationAuthority;

std::shared_ptr<CertificateValidatorMachine> Validator()
{
    return std::make_shared<CertificateValidatorMachine>(5, std::vector<std::uint32_t>{});
}

TEST(CertificationAuthorityTest, SignsWithItsIdAsSigner)
{
    const kltest::TestCA ca = kltest::MakeTestCA(kltest::CertificateKey(0));
    const Certificate request = kltest::MakeMachineCertificate(kltest::CertificateKey(1), 5, {});
    const Certificate signedCertificate = ca.Authority().SignCertificate(request, Validator());

    EXPECT_EQ(std::make_pair(ca.certificate.GetCertificateID().first, true),
              signedCertificate.GetSignerID());
    EXPECT_EQ(kltest::Bytes({1, 2, 3, 4, 5, 8, 9}), signedCertificate.GetSingedFields().first);
    EXPECT_EQ(256u, signedCertificate.GetSignature().Length());
    EXPECT_EQ(request.GetCertificateID().first, signedCertificate.GetCertificateID().first);
    EXPECT_FALSE(request.IsFieldSigned(1)) << "the request itself is not changed";
    EXPECT_TRUE(
        klencrypt::CertificateVerifier().Verify(signedCertificate, ca.certificate, Validator()));

    // Signing a signed certificate again replaces its signature.
    const kltest::TestCA otherCA = kltest::MakeTestCA(kltest::CertificateKey(2));
    const Certificate resigned =
        otherCA.Authority().SignCertificate(signedCertificate, Validator());
    EXPECT_TRUE(
        klencrypt::CertificateVerifier().Verify(resigned, otherCA.certificate, Validator()));
    EXPECT_FALSE(klencrypt::CertificateVerifier().Verify(resigned, ca.certificate, Validator()));
}

TEST(CertificationAuthorityTest, Failures)
{
    const kltest::TestCA ca = kltest::MakeTestCA(kltest::CertificateKey(0));
    const Certificate request = kltest::MakeMachineCertificate(kltest::CertificateKey(1), 5, {});
    const Certificate otherMachine =
        kltest::MakeMachineCertificate(kltest::CertificateKey(1), 6, {});
    struct Case
    {
        const char* name;
        std::shared_ptr<klencrypt::CryptoKey> key;
        Certificate certificate;
        int code;
        std::string messageStart;
    };
    const std::string notSigned =
        "CertificationAuthority::SignCertificate: could not sign Certificate (Error: ";
    const std::vector<Case> cases = {
        {"refused by the validator", ca.key, otherMachine, 1,
         "CertificationAuthority::SignCertificate: invalid Certificate to sign"},
        {"empty certificate", ca.key, Certificate(), 1,
         "CertificationAuthority::SignCertificate: invalid Certificate to sign"},
        {"public key only", kltest::PublicPart(*ca.key), request, 2,
         notSigned + "SignatureRSA_SHA2_512: Signing error: \""},
        {"AES key", std::make_shared<klencrypt::CryptoKeyAES>(false), request, 2,
         notSigned + "SignatureRSA::SignatureRSA: Non RSA Key in RSA Crypto)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            CertificationAuthority(c.key, ca.certificate)
                .SignCertificate(c.certificate, Validator());
            ADD_FAILURE() << c.name << ": signed";
        }
        catch (const CertificateException& error)
        {
            EXPECT_EQ(c.code, error.GetDetail()) << c.name;
            EXPECT_EQ(0u, std::string(error.what()).rfind(c.messageStart, 0))
                << c.name << ": " << error.what();
        }
    }
}

}  // namespace

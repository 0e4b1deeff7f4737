/*
 * Tells whether a given CA certificate signed a certificate. Verify lets the caller's validator
 * judge the certificate first, then checks the CA certificate and the signer ID, and only then
 * does the RSA verification with the CA's public key. It keeps no state between calls, and
 * exceptions of the two caught types end as a logged false.
 */
#include "crypto/certificates/CertificateVerifier.h"

#include "core/logging/Logging.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/certificates/CertificateValidator.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"

namespace klencrypt
{

namespace
{
// Lets Verify skip building messages that would be dropped, since ToString and the formatting cost
// work even when nothing is written. The threshold has to be at or below the error level for
// errors to appear.
bool ErrorsAreLogged()
{
    return klhelper::GetLogLevel() <= klhelper::LogLevelError;
}
}  // namespace

CertificateVerifier::CertificateVerifier() = default;

bool CertificateVerifier::Verify(const Certificate& certificate, const Certificate& caCertificate,
                                 const std::shared_ptr<CertificateValidator>& validator) const
{
    try
    {
        // A null validator counts as a refusal, not as permission to skip the validation, and is
        // logged with the same message.
        if (!validator || !validator->Validate(certificate))
        {
            if (ErrorsAreLogged())
            {
                klhelper::Log(klhelper::LogFormat(L"CertificateVerifier::Verify: Not all required "
                                                  L"fields are signed: candidate:%1%") %
                                  certificate.ToString(),
                              klhelper::LogLevelError);
            }
            return false;
        }
        if (!caCertificate.IsValid())
        {
            klhelper::Log(L"CertificateVerifier::Verify: invalid CA Certificate",
                          klhelper::LogLevelError);
            return false;
        }
        const auto signer = certificate.GetSignerID();
        // The pair's flag has to be set before its ID means anything, so it is tested ahead of the
        // comparison.
        if (!signer.second || signer.first != caCertificate.GetCertificateID().first)
        {
            if (ErrorsAreLogged())
            {
                klhelper::Log(klhelper::LogFormat(L"CertificateVerifier::Verify: Certificate not "
                                                  L"signed by expected CA-Certificate: "
                                                  L"candidate:%1% ca:%2%") %
                                  certificate.ToString() % caCertificate.ToString(),
                              klhelper::LogLevelError);
            }
            return false;
        }
        const SignatureRSA_SHA2_512 signature(caCertificate.GetPublicKey().first);
        // A signature that does not match is an ordinary false and leaves no log entry, unlike the
        // exceptions below.
        return signature.Verify(certificate.GetSignableBytes(), certificate.GetSignature());
    }
    catch (const CryptoException& error)
    {
        klhelper::LogException(
            L"CertificateVerifier::Verify: Verification failed with CryptoException:", error);
    }
    catch (const SecureNetworkException& error)
    {
        klhelper::LogException(
            L"CertificateVerifier::Verify: Verification failed with SecureNetworkException:",
            error);
    }
    return false;
}

}  // namespace klencrypt

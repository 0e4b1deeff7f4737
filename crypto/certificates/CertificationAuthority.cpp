/*
 * Issues certificates: SignCertificate has the validator approve the input, puts the authority's
 * ID into a mutable copy, signs that copy and returns it as a plain Certificate. The caller's
 * certificate is left unchanged.
 */
#include "crypto/certificates/CertificationAuthority.h"

#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidator.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"

namespace klencrypt
{

// The key is not examined here; one that the signature class rejects with a CryptoException shows
// up in SignCertificate as a signing failure.
CertificationAuthority::CertificationAuthority(std::shared_ptr<CryptoKey> key,
                                               const Certificate& caCertificate)
    : m_key(std::move(key)), m_caCertificate(caCertificate)
{
}

Certificate CertificationAuthority::SignCertificate(
    const Certificate& certificate, const std::shared_ptr<CertificateValidator>& validator) const
{
    if (!validator || !validator->Validate(certificate))
    {
        throw CertificateException(
            "CertificationAuthority::SignCertificate: invalid Certificate to sign",
            CertificateReasonInvalidToSign);
    }
    CertificateMutable signedCertificate(certificate);
    // Must come before GetSignableBytes below: the signature has to be made over the certificate
    // as it will be returned, with the new signer ID in it.
    signedCertificate.SetSignerID(m_caCertificate.GetCertificateID().first);
    try
    {
        const SignatureRSA_SHA2_512 signature(m_key);
        signedCertificate.SetSignature(signature.Sign(signedCertificate.GetSignableBytes()));
    }
    catch (const CryptoException& error)
    {
        throw CertificateException(
            std::string("CertificationAuthority::SignCertificate: could not sign Certificate "
                        "(Error: ") +
                error.what() + ")",
            CertificateReasonSigningFailed);
    }
    Certificate result;
    result = signedCertificate;
    return result;
}

}  // namespace klencrypt

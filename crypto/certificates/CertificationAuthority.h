#pragma once

#include <memory>

#include "crypto/certificates/Certificate.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

class CryptoKey;
class CertificateValidator;

// Signs certificates with an authority's private key. Its own certificate's
// ID becomes the signer ID of what it signs. Uses only its arguments and
// fresh signature objects, so it may sign on several threads.
class CertificationAuthority
{
public:
    CertificationAuthority(std::shared_ptr<CryptoKey> key, const Certificate& caCertificate);

    // The certificate with the authority's ID as signer and a new signature.
    // Throws CertificateException: code 1 when the validator refuses the
    // certificate, code 2 when it cannot be signed.
    Certificate SignCertificate(const Certificate& certificate,
                                const std::shared_ptr<CertificateValidator>& validator) const;

private:
    std::shared_ptr<CryptoKey> m_key;
    Certificate m_caCertificate;
};

}  // namespace klencrypt

#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "crypto/certificates/Certificate.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

class CertificateMutable;
class CertificateValidator;
class CryptoKey;

// Builds new certificates of one kind: a random ID, the given key (or a new
// 2048-bit wrapping key pair), the kind's own fields, and optionally a
// signature by the certificate's own key, which is how a machine makes the
// self-signed request for its certificate.
class CertificateCreator
{
public:
    virtual ~CertificateCreator();
    CertificateCreator(const CertificateCreator&) = delete;
    CertificateCreator& operator=(const CertificateCreator&) = delete;

    // The new certificate and the key when it holds its private part (else
    // empty). Self-signing throws CertificateException as
    // CertificationAuthority::SignCertificate does.
    virtual std::pair<Certificate, std::shared_ptr<CryptoKey>> CreateCertificate(
        bool selfSign, std::shared_ptr<CryptoKey> key);

protected:
    CertificateCreator();

    // Writes the kind's own fields into the certificate being built.
    virtual void AddFields(CertificateMutable& certificate) = 0;
    virtual std::uint32_t GetCertificateType() = 0;
    // A validator for the certificates this creator makes.
    virtual std::shared_ptr<CertificateValidator> CreateValidator() = 0;
};

}  // namespace klencrypt

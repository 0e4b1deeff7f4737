#include "crypto/certificates/CertificateValidatorCA.h"

#include "crypto/certificates/Certificate.h"

namespace klencrypt
{

CertificateValidatorCA::CertificateValidatorCA() = default;

CertificateValidatorCA::~CertificateValidatorCA() = default;

bool CertificateValidatorCA::ValidateSpecific(const Certificate& certificate)
{
    return certificate.GetCertificateType().first == CERT_CA;
}

}  // namespace klencrypt

#include "crypto/CertificateValidatorCA.h"

#include "crypto/Certificate.h"

namespace klencrypt
{

CertificateValidatorCA::CertificateValidatorCA() = default;

CertificateValidatorCA::~CertificateValidatorCA() = default;

bool CertificateValidatorCA::ValidateSpecific(const Certificate& certificate)
{
    return certificate.GetCertificateType().first == CERT_CA;
}

}  // namespace klencrypt

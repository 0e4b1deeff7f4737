#pragma once

#include "crypto/certificates/CertificateValidator.h"

namespace klencrypt
{

// Accepts CA certificates (type CERT_CA).
class CertificateValidatorCA : public CertificateValidator
{
public:
    CertificateValidatorCA();
    ~CertificateValidatorCA() override;

protected:
    bool ValidateSpecific(const Certificate& certificate) override;
};

}  // namespace klencrypt

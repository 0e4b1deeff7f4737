#pragma once

#include <cstdint>
#include <vector>

namespace klencrypt
{

class Certificate;

// Checks the form of a certificate: it is valid and typed, has a non-zero ID
// and an RSA public wrapping key without private part, lists 9, 1, 2 and 3 as
// signed fields, and meets what its kind requires (ValidateSpecific). The
// signature itself is not checked here (CertificateVerifier does that).
//
// Validate keeps the signed-field list of the certificate it checked for
// the derived checks, so one validator serves one thread at a time.
class CertificateValidator
{
public:
    virtual ~CertificateValidator();
    CertificateValidator(const CertificateValidator&) = delete;
    CertificateValidator& operator=(const CertificateValidator&) = delete;

    bool Validate(const Certificate& certificate);

protected:
    CertificateValidator();

    virtual bool ValidateSpecific(const Certificate& certificate) = 0;

    // Binary search in the stored list of the certificate checked last.
    bool HasSignedField(std::uint8_t field) const;

private:
    std::vector<std::uint8_t> m_signedFields;  // sorted ascending
};

}  // namespace klencrypt

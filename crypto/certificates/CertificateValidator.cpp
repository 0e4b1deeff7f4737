#include "crypto/certificates/CertificateValidator.h"

#include <algorithm>

#include "crypto/certificates/Certificate.h"
#include "crypto/keys/CryptoKey.h"

namespace klencrypt
{

CertificateValidator::CertificateValidator() = default;

CertificateValidator::~CertificateValidator() = default;

bool CertificateValidator::Validate(const Certificate& certificate)
{
    if (!certificate.IsValid() || certificate.GetCertificateType().first == CERT_INVALID)
    {
        return false;
    }
    const std::shared_ptr<CryptoKey> key = certificate.GetPublicKey().first;
    m_signedFields = certificate.GetSingedFields().first;
    std::sort(m_signedFields.begin(), m_signedFields.end());

    if (certificate.GetCertificateID().first.IsNull())
    {
        return false;
    }
    if (!key || key->GetType() != KeyTypeRSA || key->HasSecretPart() || !key->IsWrappingKey())
    {
        return false;
    }
    for (const std::uint8_t required :
         {CertFieldSignedFields, CertFieldID, CertFieldPublicKey, CertFieldType})
    {
        if (!HasSignedField(required))
        {
            return false;
        }
    }
    return ValidateSpecific(certificate);
}

bool CertificateValidator::HasSignedField(std::uint8_t field) const
{
    return std::binary_search(m_signedFields.begin(), m_signedFields.end(), field);
}

}  // namespace klencrypt

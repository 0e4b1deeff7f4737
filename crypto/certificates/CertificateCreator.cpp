#include "crypto/certificates/CertificateCreator.h"

#include "core/identity/Guid.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidator.h"
#include "crypto/certificates/CertificationAuthority.h"
#include "crypto/keys/CryptoKeyRSA.h"

namespace klencrypt
{

CertificateCreator::CertificateCreator() = default;

CertificateCreator::~CertificateCreator() = default;

std::pair<Certificate, std::shared_ptr<CryptoKey>> CertificateCreator::CreateCertificate(
    bool selfSign, std::shared_ptr<CryptoKey> key)
{
    CertificateMutable building;
    building.SetCertificateType(GetCertificateType());
    building.SetCertificateID(klhelper::CreateGuid());
    if (!key)
    {
        key = std::make_shared<CryptoKeyRSA>(true);
    }
    building.SetPublicKey(key);
    AddFields(building);

    if (selfSign)
    {
        Certificate unsignedCertificate;
        unsignedCertificate = building;
        const CertificationAuthority self(key, unsignedCertificate);
        building = CertificateMutable(self.SignCertificate(unsignedCertificate, CreateValidator()));
    }
    Certificate result;
    result = building;
    return {result, key->HasSecretPart() ? key : std::shared_ptr<CryptoKey>()};
}

}  // namespace klencrypt

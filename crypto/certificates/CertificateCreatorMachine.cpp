#include "crypto/certificates/CertificateCreatorMachine.h"

#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidatorMachine.h"

namespace klencrypt
{

CertificateCreatorMachine::CertificateCreatorMachine(std::uint32_t quorlixID,
                                                     std::vector<std::uint32_t> providerIDs)
    : m_quorlixID(quorlixID), m_providerIDs(std::move(providerIDs))
{
}

CertificateCreatorMachine::~CertificateCreatorMachine() = default;

void CertificateCreatorMachine::AddFields(CertificateMutable& certificate)
{
    certificate.SetQuorlixID(m_quorlixID);
    if (!m_providerIDs.empty())
    {
        certificate.SetProviderIDs(m_providerIDs);
    }
}

std::uint32_t CertificateCreatorMachine::GetCertificateType()
{
    return CERT_MACHINE;
}

std::shared_ptr<CertificateValidator> CertificateCreatorMachine::CreateValidator()
{
    return std::make_shared<CertificateValidatorMachine>(m_quorlixID, m_providerIDs);
}

}  // namespace klencrypt

#include "crypto/certificates/CertificateValidatorMachine.h"

#include <algorithm>

#include "crypto/certificates/CertificateMachine.h"

namespace klencrypt
{

CertificateValidatorMachine::CertificateValidatorMachine(
    std::uint32_t expectedQuorlixID, std::vector<std::uint32_t> allowedProviderIDs)
    : m_expectedQuorlixID(expectedQuorlixID), m_allowedProviderIDs(std::move(allowedProviderIDs))
{
    std::sort(m_allowedProviderIDs.begin(), m_allowedProviderIDs.end());
}

CertificateValidatorMachine::~CertificateValidatorMachine() = default;

bool CertificateValidatorMachine::ValidateSpecific(const Certificate& certificate)
{
    if (certificate.GetCertificateType().first != CERT_MACHINE)
    {
        return false;
    }
    const CertificateMachine machine(certificate);
    const std::vector<std::uint32_t> providerIDs = machine.GetProviderIDs().first;
    for (const std::uint32_t id : providerIDs)
    {
        if (!std::binary_search(m_allowedProviderIDs.begin(), m_allowedProviderIDs.end(), id))
        {
            return false;
        }
    }
    if (machine.GetQuorlixID().first != m_expectedQuorlixID || !HasSignedField(CertFieldQuorlixID))
    {
        return false;
    }
    return HasSignedField(CertFieldProviderIDs) || providerIDs.empty();
}

}  // namespace klencrypt

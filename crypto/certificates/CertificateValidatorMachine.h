#pragma once

#include <cstdint>
#include <vector>

#include "crypto/certificates/CertificateValidator.h"

namespace klencrypt
{

// Accepts machine certificates (type CERT_MACHINE) of one QuorlixID, which
// must be signed, whose additional IDs are all among the allowed ones; the
// additional IDs must be signed unless there are none.
class CertificateValidatorMachine : public CertificateValidator
{
public:
    CertificateValidatorMachine(std::uint32_t expectedQuorlixID,
                                std::vector<std::uint32_t> allowedProviderIDs);
    ~CertificateValidatorMachine() override;

protected:
    bool ValidateSpecific(const Certificate& certificate) override;

private:
    std::uint32_t m_expectedQuorlixID;
    std::vector<std::uint32_t> m_allowedProviderIDs;  // sorted ascending
};

}  // namespace klencrypt

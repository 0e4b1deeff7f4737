#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "crypto/certificates/CertificateCreator.h"

namespace klencrypt
{

// Makes machine certificates (type CERT_MACHINE) for one QuorlixID and the
// further IDs it covers; the secure channel sends the self-signed one to the
// certificate authority. Its validator accepts exactly these IDs.
class CertificateCreatorMachine : public CertificateCreator
{
public:
    CertificateCreatorMachine(std::uint32_t quorlixID, std::vector<std::uint32_t> providerIDs);
    ~CertificateCreatorMachine() override;

    std::shared_ptr<CertificateValidator> GetValidator() { return CreateValidator(); }

protected:
    // The QuorlixID, and the further IDs when there are any.
    void AddFields(CertificateMutable& certificate) override;
    std::uint32_t GetCertificateType() override;
    std::shared_ptr<CertificateValidator> CreateValidator() override;

private:
    std::uint32_t m_quorlixID;
    std::vector<std::uint32_t> m_providerIDs;
};

}  // namespace klencrypt

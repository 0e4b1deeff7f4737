#pragma once

#include "crypto/certificates/Certificate.h"

namespace klencrypt
{

// A certificate of type CERT_MACHINE: adds the machine's QuorlixID
// (parameter 4) and its additional IDs (parameter 5). A certificate of
// another type reads as an empty, invalid machine certificate.
class CertificateMachine : public Certificate
{
public:
    CertificateMachine();
    explicit CertificateMachine(const klhelper::ByteArrayTuple& serialized);
    explicit CertificateMachine(const Certificate& certificate);
    ~CertificateMachine() override;

    // Parameter 4 (0 when absent or not 4 bytes) and its signed flag.
    std::pair<std::uint32_t, bool> GetQuorlixID() const;
    // Parameter 5 as length / 4 values (trailing bytes ignored) and its
    // signed flag.
    std::pair<std::vector<std::uint32_t>, bool> GetProviderIDs() const;

    std::wstring ToString() const override;

private:
    void DropUnlessMachine();
};

}  // namespace klencrypt

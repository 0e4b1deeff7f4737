#pragma once

#include <memory>

#include "crypto/certificates/Certificate.h"

namespace klencrypt
{

class CryptoKey;

// The machine's own certificate with its private key. Usable when the key is
// there and the certificate is valid.
struct CertificateData
{
    Certificate certificate;
    std::shared_ptr<CryptoKey> privateKey;

    bool IsUsable() const { return privateKey != nullptr && certificate.IsValid(); }
};

}  // namespace klencrypt

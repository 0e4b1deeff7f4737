#pragma once

#include "crypto/hashes/CryptoMAC.h"

namespace klencrypt
{

// HMAC-SHA-512 (RFC 2104), 64-byte MAC; keys of any length, including none.
class CryptoMAC_HMAC_SHA2_512 : public CryptoMAC
{
public:
    explicit CryptoMAC_HMAC_SHA2_512(const std::shared_ptr<CryptoKey>& key);
    ~CryptoMAC_HMAC_SHA2_512() override;
};

}  // namespace klencrypt

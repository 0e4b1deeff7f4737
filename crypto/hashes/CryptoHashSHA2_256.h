#pragma once

#include "crypto/hashes/CryptoHash.h"

namespace klencrypt
{

// SHA-256 (FIPS 180-4), 32-byte digest.
class CryptoHashSHA2_256 : public CryptoHash
{
public:
    CryptoHashSHA2_256();
    ~CryptoHashSHA2_256() override;
};

}  // namespace klencrypt

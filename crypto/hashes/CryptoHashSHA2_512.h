#pragma once

#include "crypto/hashes/CryptoHash.h"

namespace klencrypt
{

// SHA-512 (FIPS 180-4), 64-byte digest.
class CryptoHashSHA2_512 : public CryptoHash
{
public:
    CryptoHashSHA2_512();
    ~CryptoHashSHA2_512() override;
};

}  // namespace klencrypt

#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"

#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

namespace klencrypt
{

CryptoMAC_HMAC_SHA2_512::CryptoMAC_HMAC_SHA2_512(const std::shared_ptr<CryptoKey>& key)
    : CryptoMAC(new CryptoPP::HMAC<CryptoPP::SHA512>, key)
{
}

CryptoMAC_HMAC_SHA2_512::~CryptoMAC_HMAC_SHA2_512() = default;

}  // namespace klencrypt

#include "crypto/hashes/CryptoHashSHA2_512.h"

#include <cryptopp/sha.h>

namespace klencrypt
{

CryptoHashSHA2_512::CryptoHashSHA2_512() : CryptoHash(new CryptoPP::SHA512) {}

CryptoHashSHA2_512::~CryptoHashSHA2_512() = default;

}  // namespace klencrypt

#include "crypto/hashes/CryptoHashSHA2_256.h"

#include <cryptopp/sha.h>

namespace klencrypt
{

CryptoHashSHA2_256::CryptoHashSHA2_256() : CryptoHash(new CryptoPP::SHA256) {}

CryptoHashSHA2_256::~CryptoHashSHA2_256() = default;

}  // namespace klencrypt

#include "crypto/hashes/SignatureRSA.h"

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyRSA.h"

namespace klencrypt
{

SignatureRSA::SignatureRSA(const std::shared_ptr<CryptoKey>& key)
    : m_key(std::dynamic_pointer_cast<CryptoKeyRSA>(key))
{
    // Only type 1 passes: the stored-data master key (type 5) holds an RSA
    // public key too, but is no signing or verifying key.
    if (!m_key || m_key->GetType() != KeyTypeRSA)
    {
        throw CryptoException("SignatureRSA::SignatureRSA: Non RSA Key in RSA Crypto",
                              CryptoReasonBadKey);
    }
}

SignatureRSA::~SignatureRSA() = default;

}  // namespace klencrypt

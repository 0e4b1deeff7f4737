/*
 * Configures the shared authenticated-cipher base for AES-GCM, with the tag length left to the
 * base.
 */
#include "crypto/ciphers/CipherAESGCM.h"

#include <cryptopp/aes.h>
#include <cryptopp/gcm.h>

namespace klencrypt
{

CipherAESGCM::CipherAESGCM(const std::shared_ptr<CryptoKey>& key)
    : CipherSymetricAuthenticatedBase(key)
{
}

CipherAESGCM::~CipherAESGCM() = default;

std::string CipherAESGCM::GetName() const
{
    return "CipherAESGCM";
}

std::uint32_t CipherAESGCM::GetIVLength() const
{
    // GCM uses a 12-byte nonce directly in its counter block; other lengths would first be hashed.
    return 12;
}

std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CipherAESGCM::CreateEncryptionMode() const
{
    // The table option trades memory for speed and does not affect the output.
    return std::make_shared<CryptoPP::GCM<CryptoPP::AES, CryptoPP::GCM_2K_Tables>::Encryption>();
}

std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CipherAESGCM::CreateDecryptionMode() const
{
    return std::make_shared<CryptoPP::GCM<CryptoPP::AES, CryptoPP::GCM_2K_Tables>::Decryption>();
}

}  // namespace klencrypt

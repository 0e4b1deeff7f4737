/*
 * Configures the shared authenticated-cipher base for AES-EAX; the tag length is not overridden
 * here and comes from the base.
 */
#include "crypto/ciphers/CipherAESEAX.h"

#include <cryptopp/aes.h>
#include <cryptopp/eax.h>

namespace klencrypt
{

CipherAESEAX::CipherAESEAX(const std::shared_ptr<CryptoKey>& key)
    : CipherSymetricAuthenticatedBase(key)
{
}

CipherAESEAX::~CipherAESEAX() = default;

std::string CipherAESEAX::GetName() const
{
    return "CipherAESEAX";
}

std::uint32_t CipherAESEAX::GetIVLength() const
{
    // Part of the message layout: another value would make messages already encrypted unreadable.
    return 16;
}

std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CipherAESEAX::CreateEncryptionMode() const
{
    // Returned without key or nonce, which have to be set before use.
    return std::make_shared<CryptoPP::EAX<CryptoPP::AES>::Encryption>();
}

std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CipherAESEAX::CreateDecryptionMode() const
{
    return std::make_shared<CryptoPP::EAX<CryptoPP::AES>::Decryption>();
}

}  // namespace klencrypt

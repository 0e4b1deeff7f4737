/*
 * Configures the shared authenticated-cipher base for AES-CCM by giving it the nonce and tag
 * lengths and the Crypto++ mode objects.
 */
#include "crypto/ciphers/CipherAESCCM.h"

#include <cryptopp/aes.h>
#include <cryptopp/ccm.h>

namespace klencrypt
{

CipherAESCCM::CipherAESCCM(const std::shared_ptr<CryptoKey>& key)
    : CipherSymetricAuthenticatedBase(key)
{
}

CipherAESCCM::~CipherAESCCM() = default;

std::string CipherAESCCM::GetName() const
{
    return "CipherAESCCM";
}

std::uint32_t CipherAESCCM::GetIVLength() const
{
    // CCM splits 15 bytes between nonce and length field, so a longer nonce would lower the
    // largest message size.
    return 13;
}

std::uint32_t CipherAESCCM::GetTagLength() const
{
    return 16;
}

std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CipherAESCCM::CreateEncryptionMode() const
{
    // The template's 16 is the tag size and must agree with GetTagLength.
    return std::make_shared<CryptoPP::CCM<CryptoPP::AES, 16>::Encryption>();
}

std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CipherAESCCM::CreateDecryptionMode() const
{
    return std::make_shared<CryptoPP::CCM<CryptoPP::AES, 16>::Decryption>();
}

}  // namespace klencrypt

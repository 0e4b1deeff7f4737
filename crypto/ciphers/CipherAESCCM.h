#pragma once

#include "crypto/ciphers/CipherSymetricAuthenticatedBase.h"

namespace klencrypt
{

// AES-CCM (NIST SP 800-38C), 13-byte nonce, 16-byte tag; messages are n + 33 bytes.
// The 13-byte nonce leaves 2 bytes for the length: at most 65,535 bytes.
class CipherAESCCM : public CipherSymetricAuthenticatedBase
{
public:
    explicit CipherAESCCM(const std::shared_ptr<CryptoKey>& key);
    ~CipherAESCCM() override;

    std::string GetName() const override;
    std::uint32_t GetIVLength() const override;
    std::uint32_t GetTagLength() const override;
    std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateEncryptionMode() const override;
    std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateDecryptionMode() const override;
};

}  // namespace klencrypt

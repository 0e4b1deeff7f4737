#pragma once

#include "crypto/ciphers/CipherSymetricAuthenticatedBase.h"

namespace klencrypt
{

// AES-GCM (NIST SP 800-38D), 12-byte nonce, 16-byte tag; messages are n + 32 bytes.
class CipherAESGCM : public CipherSymetricAuthenticatedBase
{
public:
    explicit CipherAESGCM(const std::shared_ptr<CryptoKey>& key);
    ~CipherAESGCM() override;

    std::string GetName() const override;
    std::uint32_t GetIVLength() const override;
    std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateEncryptionMode() const override;
    std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateDecryptionMode() const override;
};

}  // namespace klencrypt

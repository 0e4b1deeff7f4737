#pragma once

#include "crypto/ciphers/CipherSymetricAuthenticatedBase.h"

namespace klencrypt
{

// AES-EAX, 16-byte nonce, 16-byte tag (the full CMAC); messages are n + 36 bytes.
class CipherAESEAX : public CipherSymetricAuthenticatedBase
{
public:
    explicit CipherAESEAX(const std::shared_ptr<CryptoKey>& key);
    ~CipherAESEAX() override;

    std::string GetName() const override;
    std::uint32_t GetIVLength() const override;
    std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateEncryptionMode() const override;
    std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateDecryptionMode() const override;
};

}  // namespace klencrypt

#pragma once

#include <cstdint>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

class Cipher;
class CryptoKey;

// Makes the cipher objects and keys of one symmetric algorithm of the secure
// channel. Stateless: one factory per connection, one cipher per message.
class CipherFactory
{
public:
    virtual ~CipherFactory();

    virtual std::shared_ptr<Cipher> CreateCipher(const std::shared_ptr<CryptoKey>& key) const = 0;
    // The key from its full export; throws CryptoException unless it holds
    // 16, 24 or 32 key bytes.
    virtual std::shared_ptr<CryptoKey> CreateKey(
        const klhelper::ByteArrayTuple& exported) const = 0;
    // An AES-256 key of the first 32 bytes of the material; throws
    // CryptoException for less than 32 bytes.
    virtual std::shared_ptr<CryptoKey> CreateKeyFromRandomData(
        const klhelper::ByteArrayTuple& material) const = 0;
    // A new AES-128 key of 16 random bytes.
    virtual std::shared_ptr<CryptoKey> CreateRandomKey() const = 0;

protected:
    CipherFactory() = default;
};

template <typename CipherClass, typename KeyClass>
class CipherFactoryTemplate : public CipherFactory
{
public:
    std::shared_ptr<Cipher> CreateCipher(const std::shared_ptr<CryptoKey>& key) const override
    {
        return std::make_shared<CipherClass>(key);
    }
    std::shared_ptr<CryptoKey> CreateKey(const klhelper::ByteArrayTuple& exported) const override
    {
        return std::make_shared<KeyClass>(exported);
    }
    std::shared_ptr<CryptoKey> CreateKeyFromRandomData(
        const klhelper::ByteArrayTuple& material) const override
    {
        return std::make_shared<KeyClass>(false, material);
    }
    std::shared_ptr<CryptoKey> CreateRandomKey() const override
    {
        return std::make_shared<KeyClass>(false);
    }
};

// The cipher identifiers on the wire: 1 AES-EAX, 2 AES-CCM, 3 AES-GCM.
enum CipherIdentifier : std::uint32_t
{
    CipherAES_EAX = 1,
    CipherAES_CCM = 2,
    CipherAES_GCM = 3
};

// A new factory for identifiers 1 to 3; empty for any other. Never throws.
std::shared_ptr<CipherFactory> CreateCipherFactory(std::uint32_t identifier);

}  // namespace klencrypt

#pragma once

#include "crypto/keys/CryptoKey.h"

namespace klencrypt
{

// AES key (type 2) of 16, 24 or 32 bytes. Export: header + key bytes.
class CryptoKeyAES : public CryptoKey
{
public:
    // A new key of 16 random bytes.
    explicit CryptoKeyAES(bool wrappingKey);
    // Imports an export of an AES key; the body must be 16, 24 or 32 bytes.
    explicit CryptoKeyAES(const klhelper::ByteArrayTuple& storedKey);
    // The key is the first 32 bytes of negotiated random data, which must hold
    // at least 32 bytes; the key shares the caller's buffer.
    CryptoKeyAES(bool wrappingKey, const klhelper::ByteArrayTuple& randomData);
    ~CryptoKeyAES() override;

    // Whether AES takes a key of `length` bytes: 16, 24 or 32.
    static bool IsValidKeyLength(std::uint32_t length);

    klhelper::ByteArrayTuple ExportFullKey() const override;
    klhelper::ByteArrayTuple ExportEncryptionKey() const override;

    // The raw key bytes (shares the key's buffer; callers only read it).
    klhelper::ByteArrayTuple GetKeyBytes() const { return m_key; }
    std::uint32_t GetKeyLength() const { return m_key.Length(); }

private:
    klhelper::ByteArrayTuple m_key;
    bool m_ownsBuffer;
};

}  // namespace klencrypt

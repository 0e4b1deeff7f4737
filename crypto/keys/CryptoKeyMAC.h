#pragma once

#include "core/bytes/ByteArray.h"
#include "crypto/keys/CryptoKey.h"

namespace klencrypt
{

// Key of a message authentication code (type 7, never a wrapping key); the key
// bytes may have any length. Export: header + key bytes.
class CryptoKeyMAC : public CryptoKey
{
public:
    // Copies the key bytes.
    explicit CryptoKeyMAC(const klhelper::ByteArray& keyBytes);
    // Imports an export of a MAC key.
    explicit CryptoKeyMAC(const klhelper::ByteArrayTuple& storedKey);
    ~CryptoKeyMAC() override;

    klhelper::ByteArrayTuple ExportFullKey() const override;
    klhelper::ByteArrayTuple ExportEncryptionKey() const override;

    const klhelper::ByteArray& GetKeyBytes() const { return m_keyBytes; }

private:
    klhelper::ByteArray m_keyBytes;
};

}  // namespace klencrypt

#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// The key types written into every exported key's header.
enum CryptoKeyType : int
{
    KeyTypeRSA = 1,
    KeyTypeAES = 2,
    KeyTypePassword = 3,
    KeyTypeStoredDataLegacy = 4,
    KeyTypeStoredDataMaster = 5,
    KeyTypeAESAlternative = 6,  // created by no class; accepted where AES keys are
    KeyTypeMAC = 7
};

// Base of every key object. A key knows its type, whether it holds its secret
// material and whether it is a wrapping key (one that encrypts other keys and
// never data). Exports begin with an 8-byte header (all fields u16 LE):
//   header size (8), body length (0 when >= 65,536), flags (bit 1 secret
//   material included, bit 0 wrapping key), key type.
// Keys are complete when constructed and only read afterwards, so one key may
// back several ciphers on several threads.
class CryptoKey
{
public:
    static constexpr std::uint32_t HeaderSize = 8;

    virtual ~CryptoKey();
    CryptoKey(const CryptoKey&) = delete;
    CryptoKey& operator=(const CryptoKey&) = delete;

    // Header plus all key material; empty when the key has nothing to export.
    virtual klhelper::ByteArrayTuple ExportFullKey() const = 0;
    // Header plus the public part (RSA); empty for other keys.
    virtual klhelper::ByteArrayTuple ExportEncryptionKey() const = 0;

    // The key type field of stored key bytes; checks only that the 8 header
    // bytes are there.
    static int GetKeyType(const klhelper::ByteArrayTuple& storedKey);
    // The secret-part flag of stored key bytes; checks only that the 8 header
    // bytes are there (as GetKeyType does).
    static bool HasSecretPartFlag(const klhelper::ByteArrayTuple& storedKey);

    int GetType() const { return m_keyType; }
    bool HasSecretPart() const { return m_secretPart; }
    bool IsWrappingKey() const { return m_wrappingKey; }

protected:
    CryptoKey(int keyType, bool wrappingKey);

    // Validates the header of stored bytes against this key's type, takes
    // over both flags and returns the header size (the offset of the body).
    std::uint32_t CheckKeyHeader(const klhelper::ByteArrayTuple& storedKey);
    // Writes the 8-byte header for a body of `bodyLength` bytes.
    void WriteKeyHeader(std::uint8_t* destination, std::uint32_t bodyLength, bool publicOnly) const;
    // A new export: the header followed by the body bytes.
    klhelper::ByteArrayTuple ExportWithHeader(const std::uint8_t* body,
                                              std::uint32_t bodyLength) const;

    void SetSecretPart(bool secretPart) { m_secretPart = secretPart; }

private:
    int m_keyType;
    bool m_secretPart;
    bool m_wrappingKey;
};

}  // namespace klencrypt

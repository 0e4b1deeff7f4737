#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

class CryptoKey;

// Creates and imports the key objects of the stored-data encryption. Each
// result is a new, immutable key object.
class StoredDataKeyFactory
{
public:
    StoredDataKeyFactory() = delete;

    // A new AES-128 key of 16 random bytes.
    static std::shared_ptr<CryptoKey> CreateAESKey(bool wrappingKey);
    // A new 2048-bit RSA key pair (slow: seconds).
    static std::shared_ptr<CryptoKey> CreateRSAKey(bool wrappingKey);
    // An exported RSA (type 1) or AES (type 2) key; any other type fails with
    // CryptoException (reason 3), as do the key classes' own import checks.
    static std::shared_ptr<CryptoKey> ImportKey(const klhelper::ByteArrayTuple& exportedKey);
    static std::shared_ptr<CryptoKey> CreatePasswordKey(const std::wstring& password);
    // A legacy key from the value and the configured legacy key material.
    static std::shared_ptr<CryptoKey> CreateLegacyKey(std::uint32_t value);
    // Master key 0 or 1 from the configured moduli; other indices fail with
    // CryptoException (reason 9).
    static std::shared_ptr<CryptoKey> CreateWellKnownKey(int index);
};

}  // namespace klencrypt

#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "crypto/keys/CryptoKey.h"

namespace klencrypt
{

// Password key (type 3, a wrapping key): the SHA-512 digest of the password's
// UTF-8 form, from which keys are derived with PBKDF2. Never exported.
class CryptoKeyPassword : public CryptoKey
{
public:
    static constexpr std::uint32_t MaterialLength = 64;

    // Characters that UTF-8 cannot carry become "?" before hashing.
    explicit CryptoKeyPassword(const std::wstring& password);
    ~CryptoKeyPassword() override;

    klhelper::ByteArrayTuple ExportFullKey() const override;
    klhelper::ByteArrayTuple ExportEncryptionKey() const override;

    // PBKDF2 (RFC 2898) with HMAC-SHA-512 over the key material: a new buffer
    // of `length` bytes. A length of 0 fails (reason 2); 0 iterations count
    // as 1.
    klhelper::ByteArrayTuple DeriveKey(const klhelper::ByteArrayTuple& salt, std::uint32_t length,
                                       std::uint32_t iterations) const;

private:
    std::array<std::uint8_t, MaterialLength> m_material;
};

}  // namespace klencrypt

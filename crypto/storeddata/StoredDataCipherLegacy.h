#pragma once

#include <memory>

#include "crypto/ciphers/Cipher.h"

namespace klencrypt
{

class CryptoKey;
class StoredDataKeyLegacy;

// The legacy stored-data cipher: AES-128-CBC under a legacy key block and its
// fixed IV, no padding scheme. Encryption extends the data with zero bytes to
// a multiple of 16; decryption keeps those zeros (callers that want text cut
// it at the first zero byte).
class StoredDataCipherLegacy : public Cipher
{
public:
    // Throws CryptoException (reason 6) unless the key is a legacy key (type 4).
    explicit StoredDataCipherLegacy(const std::shared_ptr<CryptoKey>& key);
    ~StoredDataCipherLegacy() override;

    klhelper::ByteArrayTuple Encrypt(const klhelper::ByteArrayTuple& plaintext) const override;
    // Throws CryptoException (reason 2) for a length that is not a multiple of 16.
    klhelper::ByteArrayTuple Decrypt(const klhelper::ByteArrayTuple& ciphertext) const override;

private:
    std::shared_ptr<StoredDataKeyLegacy> m_key;
};

}  // namespace klencrypt

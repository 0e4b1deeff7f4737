#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/storeddata/StoredDataKeyStore.h"

namespace klencrypt
{

class CryptoKey;

// The stored-data encryption by key ID: the single process-wide owner of the
// key store. It keeps wrapping keys (which only encrypt and decrypt other
// keys) apart from data keys (which only encrypt and decrypt data). Keys leave
// the process only wrapped under another key or as a bare public key.
//
// Thread-safety: every operation may run on any thread. Each obtains the
// instance with GetInstance (created once under a process-wide mutex); the
// cipher work runs outside the store's lock on a shared copy of the key.
// Failures are CryptoException; a failed operation leaves the store as it was.
// An ID whose key is gone (or never existed) fails with reason 3.
class StoredDataEncryptionLowLevel
{
public:
    ~StoredDataEncryptionLowLevel();
    StoredDataEncryptionLowLevel(const StoredDataEncryptionLowLevel&) = delete;
    StoredDataEncryptionLowLevel& operator=(const StoredDataEncryptionLowLevel&) = delete;

    static std::shared_ptr<StoredDataEncryptionLowLevel> GetInstance();

    // Each creates a key with StoredDataKeyFactory and answers its new ID.
    static std::uint32_t CreateAESKey(bool wrappingKey);
    static std::uint32_t CreateRSAKey(bool wrappingKey);
    static std::uint32_t CreatePasswordKey(const std::wstring& password);
    static std::uint32_t CreateLegacyKey(std::uint32_t value);
    static std::uint32_t CreateWellKnownKey(int index);

    // Unwraps with the wrapping key's cipher of the mode and imports the
    // result (an RSA or AES key). The wrapping key must be one (reason 4) and
    // hold its secret part (reason 7).
    static std::uint32_t ImportKey(std::uint32_t wrappingKeyId,
                                   const klhelper::ByteArrayTuple& wrappedKey, int mode);
    // An exported public key; it must be a wrapping key without secret part
    // (reason 3). Bytes with the secret-part flag are refused unread.
    static std::uint32_t ImportPublicKey(const klhelper::ByteArrayTuple& publicKey);

    // Data operations of data keys; a wrapping key fails (reason 5).
    static klhelper::ByteArrayTuple EncryptData(std::uint32_t keyId,
                                                const klhelper::ByteArrayTuple& plaintext,
                                                int mode);
    static klhelper::ByteArrayTuple DecryptData(std::uint32_t keyId,
                                                const klhelper::ByteArrayTuple& ciphertext,
                                                int mode);

    // The whole key (ExportFullKey) encrypted with the wrapping key's cipher
    // of the mode. A data key as wrapping key fails (reason 4).
    static klhelper::ByteArrayTuple ExportSecretKey(std::uint32_t wrappingKeyId,
                                                    std::uint32_t keyId, int mode);
    // The key's public part (ExportEncryptionKey), not encrypted.
    static klhelper::ByteArrayTuple ExportPublicKey(std::uint32_t keyId);

    // Removes the key; an ID not in the store is ignored.
    static void DeleteKey(std::uint32_t keyId);
    static bool HasKey(std::uint32_t keyId);
    // The key object, or null.
    static std::shared_ptr<CryptoKey> GetKey(std::uint32_t keyId);

    StoredDataKeyStore& KeyStore() { return m_store; }

private:
    StoredDataEncryptionLowLevel();

    StoredDataKeyStore m_store;
};

}  // namespace klencrypt

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// A caller's reference to a key in the process-wide stored-data key store.
// Copies share one ScopedKeyID; when the last copy goes, the key leaves the
// store. Assigning a handle drops its old share. Every operation forwards to
// StoredDataEncryptionLowLevel with the handle's ID and fails as that does;
// an empty handle fails with "StoredDataKeyHandle: no key set" (reason 3).
//
// Thread-safety: a handle object is used by one thread at a time; copies may
// live on different threads (the store guards itself).
class StoredDataKeyHandle
{
public:
    class ScopedKeyID;

    // No key.
    StoredDataKeyHandle();
    // A new RSA-2048 key pair when `rsa` is set, else a new AES-128 key.
    StoredDataKeyHandle(bool rsa, bool wrappingKey);
    // Imports an exported public key (a wrapping key without secret part).
    explicit StoredDataKeyHandle(const klhelper::ByteArrayTuple& publicKey);
    // Unwraps and imports a key wrapped under `wrappingKey`; an empty
    // wrapping handle fails with "StoredDataKeyHandle: invalid wrapping key".
    StoredDataKeyHandle(const StoredDataKeyHandle& wrappingKey,
                        const klhelper::ByteArrayTuple& wrappedKey, int mode);
    // A password key.
    explicit StoredDataKeyHandle(const std::wstring& password);
    // A legacy key from the value (unsigned: told apart from the index below).
    explicit StoredDataKeyHandle(std::uint32_t legacyValue);
    // Well-known master key 0 or 1.
    explicit StoredDataKeyHandle(int wellKnownIndex);
    ~StoredDataKeyHandle();

    StoredDataKeyHandle(const StoredDataKeyHandle&) = default;
    StoredDataKeyHandle& operator=(const StoredDataKeyHandle&) = default;
    StoredDataKeyHandle(StoredDataKeyHandle&&) noexcept = default;
    StoredDataKeyHandle& operator=(StoredDataKeyHandle&&) noexcept = default;

    klhelper::ByteArrayTuple EncryptData(const klhelper::ByteArrayTuple& plaintext, int mode) const;
    klhelper::ByteArrayTuple DecryptData(const klhelper::ByteArrayTuple& ciphertext,
                                         int mode) const;
    // Encrypts the text's UTF-8 bytes followed by one zero byte.
    klhelper::ByteArrayTuple EncryptString(const std::wstring& text, int mode) const;
    // Decrypts and reads UTF-8 up to the first zero byte (or the end).
    std::wstring DecryptString(const klhelper::ByteArrayTuple& ciphertext, int mode) const;

    // This key, exported whole and wrapped under `wrappingKey`; an empty
    // wrapping handle fails with "StoredDataKeyHandle: invalid wrapping key".
    klhelper::ByteArrayTuple ExportKey(const StoredDataKeyHandle& wrappingKey, int mode) const;
    klhelper::ByteArrayTuple ExportPublicKey() const;

    // Removes the key from the store at once; the handle keeps its ID.
    void DeleteKey() const;
    // True when the handle has an ID and the store still holds it.
    bool HasKey() const;
    // The ID, 0 for an empty handle.
    std::uint32_t GetKeyID() const;

private:
    explicit StoredDataKeyHandle(std::shared_ptr<ScopedKeyID> scopedId);
    static StoredDataKeyHandle Adopt(std::uint32_t keyId);
    std::uint32_t RequireKeyID() const;

    std::shared_ptr<ScopedKeyID> m_scopedId;
};

}  // namespace klencrypt

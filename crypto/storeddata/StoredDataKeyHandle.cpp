#include "crypto/storeddata/StoredDataKeyHandle.h"

#include <cstring>
#include <exception>
#include <string>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"

namespace klencrypt
{

// Owns one key ID: the key leaves the store with the last handle. It keeps
// the low-level instance alive so that the removal works even while the
// process tears its statics down.
class StoredDataKeyHandle::ScopedKeyID
{
public:
    explicit ScopedKeyID(std::uint32_t keyId)
        : m_owner(StoredDataEncryptionLowLevel::GetInstance()), m_keyId(keyId)
    {
    }

    // A key that cannot be removed would stay in memory unnoticed: the
    // process ends instead (a destructor may not throw).
    ~ScopedKeyID()
    {
        try
        {
            m_owner->KeyStore().RemoveKey(m_keyId);
        }
        catch (const std::exception& error)
        {
            klhelper::LogException(L"StoredDataKeyHandle::ScopedKeyID: removing the key failed",
                                   error);
            std::terminate();
        }
        catch (...)
        {
            std::terminate();
        }
    }

    ScopedKeyID(const ScopedKeyID&) = delete;
    ScopedKeyID& operator=(const ScopedKeyID&) = delete;

    std::uint32_t KeyId() const { return m_keyId; }

private:
    std::shared_ptr<StoredDataEncryptionLowLevel> m_owner;
    std::uint32_t m_keyId;
};

namespace
{
std::uint32_t RequireWrappingKeyID(const StoredDataKeyHandle& wrappingKey)
{
    const std::uint32_t id = wrappingKey.GetKeyID();
    if (id == 0)
    {
        throw CryptoException("StoredDataKeyHandle: invalid wrapping key", CryptoReasonBadKey);
    }
    return id;
}
}  // namespace

StoredDataKeyHandle::StoredDataKeyHandle() = default;

StoredDataKeyHandle::StoredDataKeyHandle(std::shared_ptr<ScopedKeyID> scopedId)
    : m_scopedId(std::move(scopedId))
{
}

StoredDataKeyHandle StoredDataKeyHandle::Adopt(std::uint32_t keyId)
{
    try
    {
        return StoredDataKeyHandle(std::make_shared<ScopedKeyID>(keyId));
    }
    catch (...)
    {
        // Without its owner the new key would never leave the store.
        StoredDataEncryptionLowLevel::DeleteKey(keyId);
        throw;
    }
}

StoredDataKeyHandle::StoredDataKeyHandle(bool rsa, bool wrappingKey)
    : StoredDataKeyHandle(Adopt(rsa ? StoredDataEncryptionLowLevel::CreateRSAKey(wrappingKey)
                                    : StoredDataEncryptionLowLevel::CreateAESKey(wrappingKey)))
{
}

StoredDataKeyHandle::StoredDataKeyHandle(const klhelper::ByteArrayTuple& publicKey)
    : StoredDataKeyHandle(Adopt(StoredDataEncryptionLowLevel::ImportPublicKey(publicKey)))
{
}

StoredDataKeyHandle::StoredDataKeyHandle(const StoredDataKeyHandle& wrappingKey,
                                         const klhelper::ByteArrayTuple& wrappedKey, int mode)
    : StoredDataKeyHandle(Adopt(StoredDataEncryptionLowLevel::ImportKey(
          RequireWrappingKeyID(wrappingKey), wrappedKey, mode)))
{
}

StoredDataKeyHandle::StoredDataKeyHandle(const std::wstring& password)
    : StoredDataKeyHandle(Adopt(StoredDataEncryptionLowLevel::CreatePasswordKey(password)))
{
}

StoredDataKeyHandle::StoredDataKeyHandle(std::uint32_t legacyValue)
    : StoredDataKeyHandle(Adopt(StoredDataEncryptionLowLevel::CreateLegacyKey(legacyValue)))
{
}

StoredDataKeyHandle::StoredDataKeyHandle(int wellKnownIndex)
    : StoredDataKeyHandle(Adopt(StoredDataEncryptionLowLevel::CreateWellKnownKey(wellKnownIndex)))
{
}

StoredDataKeyHandle::~StoredDataKeyHandle() = default;

std::uint32_t StoredDataKeyHandle::RequireKeyID() const
{
    if (!m_scopedId)
    {
        throw CryptoException("StoredDataKeyHandle: no key set", CryptoReasonBadKey);
    }
    return m_scopedId->KeyId();
}

klhelper::ByteArrayTuple StoredDataKeyHandle::EncryptData(const klhelper::ByteArrayTuple& plaintext,
                                                          int mode) const
{
    return StoredDataEncryptionLowLevel::EncryptData(RequireKeyID(), plaintext, mode);
}

klhelper::ByteArrayTuple StoredDataKeyHandle::DecryptData(
    const klhelper::ByteArrayTuple& ciphertext, int mode) const
{
    return StoredDataEncryptionLowLevel::DecryptData(RequireKeyID(), ciphertext, mode);
}

klhelper::ByteArrayTuple StoredDataKeyHandle::EncryptString(const std::wstring& text,
                                                            int mode) const
{
    const std::uint32_t id = RequireKeyID();
    return StoredDataEncryptionLowLevel::EncryptData(
        id, klhelper::ConvertStringToByteArrayTuple(klhelper::WStringToUtf8CF(text), true), mode);
}

std::wstring StoredDataKeyHandle::DecryptString(const klhelper::ByteArrayTuple& ciphertext,
                                                int mode) const
{
    const klhelper::ByteArrayTuple plaintext = DecryptData(ciphertext, mode);
    if (plaintext.Empty())
    {
        return std::wstring();
    }
    const char* bytes = reinterpret_cast<const char*>(plaintext.Data());
    const void* zero = std::memchr(bytes, 0, plaintext.Length());
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes)
             : plaintext.Length();
    return klhelper::Utf8ToWStringCF(std::string(bytes, length).c_str());
}

klhelper::ByteArrayTuple StoredDataKeyHandle::ExportKey(const StoredDataKeyHandle& wrappingKey,
                                                        int mode) const
{
    const std::uint32_t id = RequireKeyID();
    return StoredDataEncryptionLowLevel::ExportSecretKey(RequireWrappingKeyID(wrappingKey), id,
                                                         mode);
}

klhelper::ByteArrayTuple StoredDataKeyHandle::ExportPublicKey() const
{
    return StoredDataEncryptionLowLevel::ExportPublicKey(RequireKeyID());
}

void StoredDataKeyHandle::DeleteKey() const
{
    if (m_scopedId)
    {
        StoredDataEncryptionLowLevel::DeleteKey(m_scopedId->KeyId());
    }
}

bool StoredDataKeyHandle::HasKey() const
{
    return m_scopedId && StoredDataEncryptionLowLevel::HasKey(m_scopedId->KeyId());
}

std::uint32_t StoredDataKeyHandle::GetKeyID() const
{
    return m_scopedId ? m_scopedId->KeyId() : 0;
}

}  // namespace klencrypt

#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"

#include "crypto/ciphers/Cipher.h"
#include "crypto/ciphers/CipherSelection.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/storeddata/StoredDataKeyFactory.h"
#include "platform/process/SharedSlot.h"

namespace klencrypt
{

namespace
{

// Released at process exit; handles keep their own copies so that keys can
// still be removed while statics are torn down.
klplatform::SharedSlot<StoredDataEncryptionLowLevel> g_instance;

std::shared_ptr<CryptoKey> RequireKey(std::uint32_t keyId, const char* operation)
{
    std::shared_ptr<CryptoKey> key = StoredDataEncryptionLowLevel::GetKey(keyId);
    if (!key)
    {
        throw CryptoException(
            std::string("StoredDataEncryptionLowLevel::") + operation + ": unknown key ID",
            CryptoReasonBadKey);
    }
    return key;
}

std::uint32_t AddToStore(const std::shared_ptr<CryptoKey>& key)
{
    return StoredDataEncryptionLowLevel::GetInstance()->KeyStore().AddKey(key);
}

}  // namespace

StoredDataEncryptionLowLevel::StoredDataEncryptionLowLevel() = default;

StoredDataEncryptionLowLevel::~StoredDataEncryptionLowLevel() = default;

std::shared_ptr<StoredDataEncryptionLowLevel> StoredDataEncryptionLowLevel::GetInstance()
{
    return g_instance.GetOrCreate(
        [] {
            return std::shared_ptr<StoredDataEncryptionLowLevel>(
                new StoredDataEncryptionLowLevel());
        });
}

std::uint32_t StoredDataEncryptionLowLevel::CreateAESKey(bool wrappingKey)
{
    return AddToStore(StoredDataKeyFactory::CreateAESKey(wrappingKey));
}

std::uint32_t StoredDataEncryptionLowLevel::CreateRSAKey(bool wrappingKey)
{
    return AddToStore(StoredDataKeyFactory::CreateRSAKey(wrappingKey));
}

std::uint32_t StoredDataEncryptionLowLevel::CreatePasswordKey(const std::wstring& password)
{
    return AddToStore(StoredDataKeyFactory::CreatePasswordKey(password));
}

std::uint32_t StoredDataEncryptionLowLevel::CreateLegacyKey(std::uint32_t value)
{
    return AddToStore(StoredDataKeyFactory::CreateLegacyKey(value));
}

std::uint32_t StoredDataEncryptionLowLevel::CreateWellKnownKey(int index)
{
    return AddToStore(StoredDataKeyFactory::CreateWellKnownKey(index));
}

std::uint32_t StoredDataEncryptionLowLevel::ImportKey(std::uint32_t wrappingKeyId,
                                                      const klhelper::ByteArrayTuple& wrappedKey,
                                                      int mode)
{
    const std::shared_ptr<CryptoKey> wrappingKey = RequireKey(wrappingKeyId, "ImportKey");
    if (!wrappingKey->IsWrappingKey())
    {
        throw CryptoException("StoredDataEncryptionLowLevel::ImportKey: Data key used for Import!",
                              CryptoReasonDataKeyForWrap);
    }
    if (!wrappingKey->HasSecretPart())
    {
        throw CryptoException(
            "StoredDataEncryptionLowLevel::ImportKey: No decryption key available!",
            CryptoReasonNotAvailable);
    }
    const klhelper::ByteArrayTuple exported = CreateCipher(wrappingKey, mode)->Decrypt(wrappedKey);
    return AddToStore(StoredDataKeyFactory::ImportKey(exported));
}

std::uint32_t StoredDataEncryptionLowLevel::ImportPublicKey(
    const klhelper::ByteArrayTuple& publicKey)
{
    const char* const refused =
        "StoredDataEncryptionLowLevel::ImportPublicKey: not a valid key to import!";
    // A secret key is refused before it is unpacked: recovering the factors of
    // a forged RSA private part is the costly part of an import.
    if (CryptoKey::HasSecretPartFlag(publicKey))
    {
        throw CryptoException(refused, CryptoReasonBadKey);
    }
    const std::shared_ptr<CryptoKey> key = StoredDataKeyFactory::ImportKey(publicKey);
    if (!key->IsWrappingKey() || key->HasSecretPart())
    {
        throw CryptoException(refused, CryptoReasonBadKey);
    }
    return AddToStore(key);
}

klhelper::ByteArrayTuple StoredDataEncryptionLowLevel::EncryptData(
    std::uint32_t keyId, const klhelper::ByteArrayTuple& plaintext, int mode)
{
    const std::shared_ptr<CryptoKey> key = RequireKey(keyId, "EncryptData");
    if (key->IsWrappingKey())
    {
        throw CryptoException("StoredDataEncryptionLowLevel::EncryptData: wrapping key used!",
                              CryptoReasonWrapKeyForData);
    }
    return CreateCipher(key, mode)->Encrypt(plaintext);
}

klhelper::ByteArrayTuple StoredDataEncryptionLowLevel::DecryptData(
    std::uint32_t keyId, const klhelper::ByteArrayTuple& ciphertext, int mode)
{
    const std::shared_ptr<CryptoKey> key = RequireKey(keyId, "DecryptData");
    if (key->IsWrappingKey())
    {
        throw CryptoException("StoredDataEncryptionLowLevel::DecryptData: wrapping key used!",
                              CryptoReasonWrapKeyForData);
    }
    return CreateCipher(key, mode)->Decrypt(ciphertext);
}

klhelper::ByteArrayTuple StoredDataEncryptionLowLevel::ExportSecretKey(std::uint32_t wrappingKeyId,
                                                                       std::uint32_t keyId,
                                                                       int mode)
{
    const std::shared_ptr<CryptoKey> wrappingKey = RequireKey(wrappingKeyId, "ExportSecretKey");
    if (!wrappingKey->IsWrappingKey())
    {
        throw CryptoException(
            "StoredDataEncryptionLowLevel::ExportSecretKey: Data key used for Export!",
            CryptoReasonDataKeyForWrap);
    }
    const std::shared_ptr<CryptoKey> key = RequireKey(keyId, "ExportSecretKey");
    return CreateCipher(wrappingKey, mode)->Encrypt(key->ExportFullKey());
}

klhelper::ByteArrayTuple StoredDataEncryptionLowLevel::ExportPublicKey(std::uint32_t keyId)
{
    return RequireKey(keyId, "ExportPublicKey")->ExportEncryptionKey();
}

void StoredDataEncryptionLowLevel::DeleteKey(std::uint32_t keyId)
{
    GetInstance()->KeyStore().RemoveKey(keyId);
}

bool StoredDataEncryptionLowLevel::HasKey(std::uint32_t keyId)
{
    return GetKey(keyId) != nullptr;
}

std::shared_ptr<CryptoKey> StoredDataEncryptionLowLevel::GetKey(std::uint32_t keyId)
{
    return GetInstance()->KeyStore().GetKey(keyId);
}

}  // namespace klencrypt

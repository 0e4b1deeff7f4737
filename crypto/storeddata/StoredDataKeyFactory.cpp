#include "crypto/storeddata/StoredDataKeyFactory.h"

#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyPassword.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/storeddata/StoredDataKeyLegacy.h"
#include "crypto/storeddata/StoredDataMasterKey.h"

namespace klencrypt
{

namespace
{
const char* const MasterKeyExponent = "65537";
}  // namespace

std::shared_ptr<CryptoKey> StoredDataKeyFactory::CreateAESKey(bool wrappingKey)
{
    return std::make_shared<CryptoKeyAES>(wrappingKey);
}

std::shared_ptr<CryptoKey> StoredDataKeyFactory::CreateRSAKey(bool wrappingKey)
{
    return std::make_shared<CryptoKeyRSA>(wrappingKey);
}

std::shared_ptr<CryptoKey> StoredDataKeyFactory::ImportKey(
    const klhelper::ByteArrayTuple& exportedKey)
{
    switch (CryptoKey::GetKeyType(exportedKey))
    {
        case KeyTypeRSA:
            return std::make_shared<CryptoKeyRSA>(exportedKey);
        case KeyTypeAES:
            return std::make_shared<CryptoKeyAES>(exportedKey);
        default:
            throw CryptoException("StoredDataKeyFactory::ImportKey: invalid keytype",
                                  CryptoReasonBadKey);
    }
}

std::shared_ptr<CryptoKey> StoredDataKeyFactory::CreatePasswordKey(const std::wstring& password)
{
    return std::make_shared<CryptoKeyPassword>(password);
}

std::shared_ptr<CryptoKey> StoredDataKeyFactory::CreateLegacyKey(std::uint32_t value)
{
    return std::make_shared<StoredDataKeyLegacy>(
        value, klhelper::DeploymentDefaults::StoredDataLegacyKey());
}

std::shared_ptr<CryptoKey> StoredDataKeyFactory::CreateWellKnownKey(int index)
{
    const std::string modulus = klhelper::DeploymentDefaults::StoredDataMasterKeyModulus(index);
    if (modulus.empty())
    {
        throw CryptoException("StoredDataKeyFactory::CreateWellKnownKey: unknown key",
                              CryptoReasonUnknownKey);
    }
    return std::make_shared<StoredDataMasterKey>(modulus, MasterKeyExponent);
}

}  // namespace klencrypt

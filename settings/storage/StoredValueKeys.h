#pragma once

#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/deployment/DeploymentDefaults.h"

namespace klhelper
{

// Where the encrypted stored values get their keys. The per-key encryption
// (value-type bit 0x100) asks for a 32-byte AES key for a setting's name;
// the built-in-key encryption (bit 0x80) for the AES-128 key material. The
// stored-data key store can take over by installing its own source; values
// written under one source are read back only under the same one.
class IStoredValueKeySource
{
public:
    virtual ~IStoredValueKeySource() = default;
    virtual ByteArrayTuple PerKeyEncryptionKey(const std::wstring& keyName) const = 0;
    virtual BuiltInKeyMaterial BuiltInStorageKey() const = 0;
};

// The source in use; the default one unless another was installed.
std::shared_ptr<const IStoredValueKeySource> GetStoredValueKeySource();
// Installs a source; null restores the default one.
void SetStoredValueKeySource(std::shared_ptr<const IStoredValueKeySource> source);

// The default source's key material of the built-in-key encryption. It
// starts as DeploymentDefaults::BuiltInStorageKey(); the settings facade
// replaces it from its "BuiltInStorageKey" setting.
void SetDefaultBuiltInStorageKey(const BuiltInKeyMaterial& material);

// The default per-key key: SHA-256 of the name's characters as 4-byte
// little-endian code units, without a terminator.
ByteArrayTuple DerivePerKeyEncryptionKey(const std::wstring& keyName);

// The 48-byte form of key material kept in the setting: key, IV, then the
// three variant words little-endian. False for another length.
ByteArrayTuple BuiltInKeyMaterialToBytes(const BuiltInKeyMaterial& material);
bool BuiltInKeyMaterialFromBytes(const ByteArrayTuple& bytes, BuiltInKeyMaterial& material);

}  // namespace klhelper

#include "settings/storage/StoredValueKeys.h"

#include <algorithm>
#include <mutex>

#include "core/bytes/ValueSerialization.h"
#include "crypto/hashes/CryptoHashSHA2_256.h"
#include "platform/process/SharedSlot.h"

namespace klhelper
{
namespace
{
constexpr std::uint32_t kMaterialBytes = 48;

std::mutex g_materialMutex;
BuiltInKeyMaterial& DefaultMaterial()
{
    static BuiltInKeyMaterial material = DeploymentDefaults::BuiltInStorageKey();
    return material;
}

class DefaultKeySource : public IStoredValueKeySource
{
public:
    ByteArrayTuple PerKeyEncryptionKey(const std::wstring& keyName) const override
    {
        return DerivePerKeyEncryptionKey(keyName);
    }
    BuiltInKeyMaterial BuiltInStorageKey() const override
    {
        std::lock_guard<std::mutex> lock(g_materialMutex);
        return DefaultMaterial();
    }
};

klplatform::SharedSlot<const IStoredValueKeySource>& InstalledSource()
{
    static klplatform::SharedSlot<const IStoredValueKeySource> source;
    return source;
}

std::shared_ptr<const IStoredValueKeySource> NewDefaultSource()
{
    return std::make_shared<DefaultKeySource>();
}
}  // namespace

std::shared_ptr<const IStoredValueKeySource> GetStoredValueKeySource()
{
    return InstalledSource().GetOrCreate(NewDefaultSource);
}

void SetStoredValueKeySource(std::shared_ptr<const IStoredValueKeySource> source)
{
    InstalledSource().Set(source ? std::move(source) : NewDefaultSource());
}

void SetDefaultBuiltInStorageKey(const BuiltInKeyMaterial& material)
{
    std::lock_guard<std::mutex> lock(g_materialMutex);
    DefaultMaterial() = material;
}

ByteArrayTuple DerivePerKeyEncryptionKey(const std::wstring& keyName)
{
    std::string units(keyName.size() * 4, '\0');
    for (std::size_t i = 0; i < keyName.size(); ++i)
    {
        WriteLE32(reinterpret_cast<std::uint8_t*>(&units[4 * i]),
                  static_cast<std::uint32_t>(keyName[i]));
    }
    klencrypt::CryptoHashSHA2_256 hash;
    hash.Update(units);
    return hash.GetDigest();
}

ByteArrayTuple BuiltInKeyMaterialToBytes(const BuiltInKeyMaterial& material)
{
    ByteArrayTuple bytes = ByteArrayTuple::Allocate(kMaterialBytes);
    std::copy(material.key.begin(), material.key.end(), bytes.Data());
    std::copy(material.iv.begin(), material.iv.end(), bytes.Data() + 16);
    for (std::size_t i = 0; i < material.variantWords.size(); ++i)
    {
        WriteLE32(bytes.Data() + 32 + 4 * i, material.variantWords[i]);
    }
    return bytes;
}

bool BuiltInKeyMaterialFromBytes(const ByteArrayTuple& bytes, BuiltInKeyMaterial& material)
{
    if (bytes.Length() != kMaterialBytes || bytes.Data() == nullptr)
    {
        return false;
    }
    std::copy_n(bytes.Data(), 16, material.key.begin());
    std::copy_n(bytes.Data() + 16, 16, material.iv.begin());
    for (std::size_t i = 0; i < material.variantWords.size(); ++i)
    {
        material.variantWords[i] = ReadLE32(bytes.Data() + 32 + 4 * i);
    }
    return true;
}

}  // namespace klhelper

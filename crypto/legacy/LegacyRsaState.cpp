#include "crypto/legacy/LegacyRsaState.h"

#include <cryptopp/cryptlib.h>

#include <algorithm>

#include "platform/process/SharedSlot.h"

namespace klhelper
{
namespace legacyrsa
{
namespace
{

klplatform::SharedSlot<const OwnKeys> g_ownKeys;

template <typename Key>
bool ValidateQuietly(const Key& key, unsigned int level)
{
    try
    {
        return key.Validate(SharedRandomPool(), level);
    }
    catch (const CryptoPP::Exception&)
    {
        return false;
    }
}

}  // namespace

KLAutoSeededRandomPool& SharedRandomPool()
{
    static KLAutoSeededRandomPool pool(false, 32);
    return pool;
}

std::shared_ptr<const OwnKeys> CurrentOwnKeys()
{
    return g_ownKeys.Get();
}

void InstallOwnKeys(std::shared_ptr<const OwnKeys> keys)
{
    g_ownKeys.Set(std::move(keys));
}

bool IsValidKey(const CryptoPP::RSAFunction& key, unsigned int level)
{
    return ValidateQuietly(key, level);
}

bool IsValidKey(const CryptoPP::InvertibleRSAFunction& key, unsigned int level)
{
    return ValidateQuietly(key, level);
}

void ReverseBytes(std::uint8_t* bytes, std::size_t length)
{
    std::reverse(bytes, bytes + length);
}

}  // namespace legacyrsa
}  // namespace klhelper

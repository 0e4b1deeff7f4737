#include "crypto/storeddata/StoredDataKeyStore.h"

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKey.h"

namespace klencrypt
{

StoredDataKeyStore::StoredDataKeyStore(std::uint32_t lastIssuedId) : m_lastIssuedId(lastIssuedId) {}

StoredDataKeyStore::~StoredDataKeyStore() = default;

std::uint32_t StoredDataKeyStore::AddKey(const std::shared_ptr<CryptoKey>& key)
{
    std::uint32_t id = 0;
    // After the counter wraps, 0 would be handed out; it stands for "no key".
    do
    {
        id = m_lastIssuedId.fetch_add(1) + 1;
    } while (id == 0);

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_keys.emplace(id, key).second)
    {
        throw CryptoException("StoredDataKeyStore: Reuse of Key ID", CryptoReasonWrongKind);
    }
    return id;
}

std::shared_ptr<CryptoKey> StoredDataKeyStore::GetKey(std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keys.find(id);
    return found == m_keys.end() ? nullptr : found->second;
}

void StoredDataKeyStore::RemoveKey(std::uint32_t id)
{
    // Declared before the lock: the key object is destroyed after the unlock.
    std::shared_ptr<CryptoKey> removed;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keys.find(id);
    if (found != m_keys.end())
    {
        removed = std::move(found->second);
        m_keys.erase(found);
    }
}

}  // namespace klencrypt

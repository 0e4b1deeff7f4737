#include "crypto/account/BuddyListKeyStore.h"

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"

namespace klencrypt
{

BuddyListKeyStore::BuddyListKeyStore() = default;

BuddyListKeyStore::~BuddyListKeyStore() = default;

void BuddyListKeyStore::AddKey(std::uint32_t id, const StoredDataKeyHandle& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_keys.emplace(id, key).second)
    {
        throw BuddyDataException("BuddyListKeyStore: Trying to add existing Key",
                                 BuddyDataReasonExistingKey);
    }
}

bool BuddyListKeyStore::HasKey(std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keys.count(id) != 0;
}

void BuddyListKeyStore::SetKey(std::uint32_t id, const StoredDataKeyHandle& key)
{
    // The replaced handle is released after the unlock: its key leaves the
    // stored-data key store, which takes a lock of its own.
    StoredDataKeyHandle replaced;
    std::lock_guard<std::mutex> lock(m_mutex);
    StoredDataKeyHandle& slot = m_keys[id];
    replaced = std::move(slot);
    slot = key;
}

StoredDataKeyHandle BuddyListKeyStore::GetKey(std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keys.find(id);
    if (found == m_keys.end())
    {
        throw BuddyDataException("BuddyListKeyStore: key does not exist",
                                 BuddyDataReasonMissingKey);
    }
    return found->second;
}

}  // namespace klencrypt

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace klencrypt
{

class CryptoKey;

// Keys of the stored-data encryption by process-local ID. IDs run 1, 2, 3 …
// and are not reused; 0 means "no key" and is never handed out. IDs are
// valid only inside the running process and are never stored or sent.
//
// Thread-safety: any thread may call any operation. The map is touched only
// under the store's mutex; the ID counter is atomic and advanced outside it.
// Lookups hand out shared copies, so a key in use survives its removal.
class StoredDataKeyStore
{
public:
    // `lastIssuedId` is the counter's start: the first key gets the next ID.
    explicit StoredDataKeyStore(std::uint32_t lastIssuedId = 0);
    ~StoredDataKeyStore();
    StoredDataKeyStore(const StoredDataKeyStore&) = delete;
    StoredDataKeyStore& operator=(const StoredDataKeyStore&) = delete;

    // The new key's ID. Throws CryptoException (reason 6) when the counter
    // has come round to an ID still in use.
    std::uint32_t AddKey(const std::shared_ptr<CryptoKey>& key);
    // The key, or null for an ID not in the store.
    std::shared_ptr<CryptoKey> GetKey(std::uint32_t id) const;
    // Removes the key; an ID not in the store is ignored.
    void RemoveKey(std::uint32_t id);

private:
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<CryptoKey>> m_keys;
    std::atomic<std::uint32_t> m_lastIssuedId;
};

}  // namespace klencrypt

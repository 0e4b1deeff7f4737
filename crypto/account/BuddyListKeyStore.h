#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"

namespace klencrypt
{

// Key handles of the contact list by ID (group ID or account ID).
//
// Thread-safety: any thread may call any operation; each holds the store's
// mutex for its own duration only.
class BuddyListKeyStore
{
public:
    BuddyListKeyStore();
    ~BuddyListKeyStore();
    BuddyListKeyStore(const BuddyListKeyStore&) = delete;
    BuddyListKeyStore& operator=(const BuddyListKeyStore&) = delete;

    // Throws BuddyDataException (code 1) when the ID has a key already.
    void AddKey(std::uint32_t id, const StoredDataKeyHandle& key);
    bool HasKey(std::uint32_t id) const;
    // Replaces any key of the ID.
    void SetKey(std::uint32_t id, const StoredDataKeyHandle& key);
    // Throws BuddyDataException (code 2) when the ID has no key.
    StoredDataKeyHandle GetKey(std::uint32_t id) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, StoredDataKeyHandle> m_keys;
};

}  // namespace klencrypt

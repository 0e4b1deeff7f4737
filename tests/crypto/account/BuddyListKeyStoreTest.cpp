#include "crypto/account/BuddyListKeyStore.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"

namespace
{

using namespace klencrypt;

template <typename Operation>
void ExpectBuddyError(Operation&& operation, const std::string& text, int code)
{
    try
    {
        operation();
        ADD_FAILURE() << "no exception, expected: " << text;
    }
    catch (const BuddyDataException& error)
    {
        EXPECT_EQ(text, error.what());
        EXPECT_EQ(code, error.GetDetail());
    }
}

TEST(BuddyListKeyStoreTest, AddRefusesAnExistingIdAndGetAMissingOne)
{
    BuddyListKeyStore store;
    const StoredDataKeyHandle key(false, false);
    EXPECT_FALSE(store.HasKey(4));
    ExpectBuddyError([&] { store.GetKey(4); }, "BuddyListKeyStore: key does not exist", 2);
    store.AddKey(4, key);
    EXPECT_TRUE(store.HasKey(4));
    EXPECT_EQ(key.GetKeyID(), store.GetKey(4).GetKeyID());
    ExpectBuddyError([&] { store.AddKey(4, StoredDataKeyHandle(false, false)); },
                     "BuddyListKeyStore: Trying to add existing Key", 1);
    EXPECT_EQ(key.GetKeyID(), store.GetKey(4).GetKeyID());
}

TEST(BuddyListKeyStoreTest, SetKeyReplacesAndReleasesTheOldKey)
{
    BuddyListKeyStore store;
    std::uint32_t oldId = 0;
    {
        const StoredDataKeyHandle first(false, false);
        oldId = first.GetKeyID();
        store.SetKey(9, first);
    }
    EXPECT_TRUE(StoredDataEncryptionLowLevel::HasKey(oldId));
    store.SetKey(9, StoredDataKeyHandle(false, false));
    EXPECT_NE(oldId, store.GetKey(9).GetKeyID());
    EXPECT_FALSE(StoredDataEncryptionLowLevel::HasKey(oldId));
}

TEST(BuddyListKeyStoreTest, ConcurrentSettersAndReadersSeeWholeEntries)
{
    BuddyListKeyStore store;
    constexpr std::uint32_t Ids = 4;
    for (std::uint32_t id = 0; id < Ids; ++id)
    {
        store.SetKey(id, StoredDataKeyHandle(false, false));
    }
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 100; ++round)
                {
                    const std::uint32_t id = static_cast<std::uint32_t>(round) % Ids;
                    if (t % 2 == 0)
                    {
                        store.SetKey(id, StoredDataKeyHandle(false, false));
                    }
                    else
                    {
                        const StoredDataKeyHandle key = store.GetKey(id);
                        failures[t] += key.DecryptString(key.EncryptString(L"x", 1), 1) != L"x";
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    }
}

}  // namespace

#include "crypto/storeddata/StoredDataKeyStore.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "crypto/keys/CryptoKeyAES.h"

namespace
{

using namespace klencrypt;

std::shared_ptr<CryptoKey> NewKey()
{
    return std::make_shared<CryptoKeyAES>(false);
}

TEST(StoredDataKeyStoreTest, IdsCountFromOneAndAreNotReused)
{
    StoredDataKeyStore store;
    const std::shared_ptr<CryptoKey> first = NewKey();
    EXPECT_EQ(1u, store.AddKey(first));
    EXPECT_EQ(2u, store.AddKey(NewKey()));
    EXPECT_EQ(first, store.GetKey(1));

    const std::shared_ptr<CryptoKey> inUse = store.GetKey(1);
    store.RemoveKey(1);
    EXPECT_EQ(nullptr, store.GetKey(1));
    EXPECT_EQ(3u, store.AddKey(NewKey()));
    // A caller that looked the key up before keeps a working key.
    EXPECT_EQ(first, inUse);

    store.RemoveKey(1);
    store.RemoveKey(99);
    EXPECT_EQ(nullptr, store.GetKey(0));
    EXPECT_EQ(nullptr, store.GetKey(99));
    EXPECT_NE(nullptr, store.GetKey(2));
}

TEST(StoredDataKeyStoreTest, WrappedCounterSkipsTheNoKeyId)
{
    StoredDataKeyStore store(0xFFFFFFFEu);
    EXPECT_EQ(0xFFFFFFFFu, store.AddKey(NewKey()));
    EXPECT_EQ(1u, store.AddKey(NewKey()));
    EXPECT_EQ(nullptr, store.GetKey(0));
}

// Writers add, look up and remove their own keys while readers probe every
// ID; each ID is handed out once and the store ends empty.
TEST(StoredDataKeyStoreTest, ConcurrentUseKeepsIdsUniqueAndEntriesConsistent)
{
    StoredDataKeyStore store;
    constexpr int Writers = 6;
    constexpr int Rounds = 300;
    std::vector<std::vector<std::uint32_t>> issued(Writers);
    std::vector<int> mismatches(Writers, 0);
    std::atomic<bool> writing{true};

    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
    {
        threads.emplace_back(
            [&, w]
            {
                for (int round = 0; round < Rounds; ++round)
                {
                    const std::shared_ptr<CryptoKey> key = NewKey();
                    const std::uint32_t id = store.AddKey(key);
                    issued[w].push_back(id);
                    mismatches[w] += store.GetKey(id) != key;
                    if (round % 3 != 0)
                    {
                        store.RemoveKey(id);
                        mismatches[w] += store.GetKey(id) != nullptr;
                    }
                }
            });
    }
    std::thread reader(
        [&]
        {
            while (writing)
            {
                for (std::uint32_t id = 1; id <= Writers * Rounds; id += 7)
                {
                    store.GetKey(id);
                }
            }
        });
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    writing = false;
    reader.join();

    std::set<std::uint32_t> all;
    for (int w = 0; w < Writers; ++w)
    {
        EXPECT_EQ(0, mismatches[w]) << "writer " << w;
        all.insert(issued[w].begin(), issued[w].end());
    }
    EXPECT_EQ(static_cast<std::size_t>(Writers * Rounds), all.size());
    EXPECT_EQ(1u, *all.begin());
    EXPECT_EQ(static_cast<std::uint32_t>(Writers * Rounds), *all.rbegin());
    std::size_t remaining = 0;
    for (std::uint32_t id : all)
    {
        remaining += store.GetKey(id) != nullptr;
    }
    EXPECT_EQ(static_cast<std::size_t>(Writers * (Rounds / 3)), remaining);
}

}  // namespace

#include "crypto/storeddata/StoredDataKeyHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"

namespace
{

using namespace klencrypt;
using kltest::ToTuple;
using LowLevel = StoredDataEncryptionLowLevel;

int TypeOf(const StoredDataKeyHandle& handle)
{
    const std::shared_ptr<CryptoKey> key = LowLevel::GetKey(handle.GetKeyID());
    return key ? key->GetType() : 0;
}

TEST(StoredDataKeyHandleTest, ConstructorsCreateTheirKindOfKey)
{
    EXPECT_EQ(KeyTypeAES, TypeOf(StoredDataKeyHandle(false, false)));
    EXPECT_EQ(KeyTypePassword, TypeOf(StoredDataKeyHandle(std::wstring(L"pw"))));
    // An unsigned value makes a legacy key, a signed index a well-known key.
    EXPECT_EQ(KeyTypeStoredDataLegacy, TypeOf(StoredDataKeyHandle(std::uint32_t{1})));
    EXPECT_EQ(KeyTypeStoredDataMaster, TypeOf(StoredDataKeyHandle(1)));

    const StoredDataKeyHandle wrapping(false, true);
    EXPECT_TRUE(LowLevel::GetKey(wrapping.GetKeyID())->IsWrappingKey());
    const StoredDataKeyHandle data(false, false);
    const StoredDataKeyHandle unwrapped(wrapping, data.ExportKey(wrapping, 1), 1);
    EXPECT_NE(data.GetKeyID(), unwrapped.GetKeyID());
    EXPECT_EQ(L"text", data.DecryptString(unwrapped.EncryptString(L"text", 1), 1));
}

TEST(StoredDataKeyHandleTest, KeyLeavesTheStoreWithItsLastHandle)
{
    std::uint32_t id = 0;
    {
        StoredDataKeyHandle first(false, false);
        id = first.GetKeyID();
        StoredDataKeyHandle copy = first;
        EXPECT_EQ(id, copy.GetKeyID());
        first = StoredDataKeyHandle();
        EXPECT_EQ(0u, first.GetKeyID());
        EXPECT_TRUE(LowLevel::HasKey(id));
        EXPECT_TRUE(copy.HasKey());

        // Assigning another key drops this share too: the key is gone.
        copy = StoredDataKeyHandle(false, false);
        EXPECT_NE(id, copy.GetKeyID());
        EXPECT_FALSE(LowLevel::HasKey(id));
        id = copy.GetKeyID();
    }
    EXPECT_FALSE(LowLevel::HasKey(id));
}

TEST(StoredDataKeyHandleTest, DeleteKeyRemovesTheKeyButKeepsTheId)
{
    const StoredDataKeyHandle handle(false, false);
    const StoredDataKeyHandle copy = handle;
    const std::uint32_t id = handle.GetKeyID();
    handle.DeleteKey();
    EXPECT_FALSE(handle.HasKey());
    EXPECT_FALSE(copy.HasKey());
    EXPECT_EQ(id, handle.GetKeyID());
    EXPECT_THROW(copy.EncryptString(L"x", 1), CryptoException);
}

TEST(StoredDataKeyHandleTest, EmptyHandlesFailWithoutTouchingTheStore)
{
    const StoredDataKeyHandle empty;
    const StoredDataKeyHandle key(false, false);
    const StoredDataKeyHandle wrapping(false, true);
    EXPECT_EQ(0u, empty.GetKeyID());
    EXPECT_FALSE(empty.HasKey());
    empty.DeleteKey();

    const klhelper::ByteArrayTuple bytes = ToTuple(kltest::Bytes(32, 1));
    const std::pair<const char*, std::function<void()>> noKey[] = {
        {"EncryptData", [&] { empty.EncryptData(bytes, 1); }},
        {"DecryptData", [&] { empty.DecryptData(bytes, 1); }},
        {"EncryptString", [&] { empty.EncryptString(L"x", 1); }},
        {"DecryptString", [&] { empty.DecryptString(bytes, 1); }},
        {"ExportKey", [&] { empty.ExportKey(wrapping, 1); }},
        {"ExportPublicKey", [&] { empty.ExportPublicKey(); }},
    };
    for (const auto& [name, operation] : noKey)
    {
        SCOPED_TRACE(name);
        kltest::ExpectCryptoError(operation, "StoredDataKeyHandle: no key set", CryptoReasonBadKey);
    }
    kltest::ExpectCryptoError([&] { key.ExportKey(empty, 1); },
                              "StoredDataKeyHandle: invalid wrapping key", CryptoReasonBadKey);
    kltest::ExpectCryptoError([&] { StoredDataKeyHandle imported(empty, bytes, 1); },
                              "StoredDataKeyHandle: invalid wrapping key", CryptoReasonBadKey);
}

TEST(StoredDataKeyHandleTest, StringsTravelAsZeroTerminatedUtf8)
{
    const StoredDataKeyHandle key(false, false);
    const klhelper::ByteArrayTuple emptyText = key.EncryptString(L"", 1);
    EXPECT_EQ("00", kltest::ToHex(key.DecryptData(emptyText, 1)));
    EXPECT_EQ(L"", key.DecryptString(emptyText, 1));

    const std::wstring text = L"Gr\u00fc\u00dfe \U0001F389";
    const klhelper::ByteArrayTuple ciphertext = key.EncryptString(text, 1);
    EXPECT_EQ("4772c3bcc39f6520f09f8e8900", kltest::ToHex(key.DecryptData(ciphertext, 1)));
    EXPECT_EQ(text, key.DecryptString(ciphertext, 1));

    // Without a terminator the whole plaintext is the text; after one, nothing counts.
    EXPECT_EQ(L"abc", key.DecryptString(key.EncryptData(ToTuple(std::string("abc")), 1), 1));
    EXPECT_EQ(L"ab", key.DecryptString(key.EncryptData(ToTuple(std::string("ab\0cd", 5)), 1), 1));
}

// Threads create, copy, use and drop handles at once; every key gets its own
// ID and leaves the store with its last handle.
TEST(StoredDataKeyHandleTest, HandlesOnManyThreadsShareOneStore)
{
    constexpr int Threads = 6;
    constexpr int Rounds = 60;
    std::mutex idsMutex;
    std::set<std::uint32_t> ids;
    std::vector<int> failures(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < Rounds; ++round)
                {
                    StoredDataKeyHandle handle(false, false);
                    const StoredDataKeyHandle copy = handle;
                    const std::wstring text = L"thread " + std::to_wstring(t);
                    failures[t] += copy.DecryptString(handle.EncryptString(text, 1), 1) != text;
                    std::lock_guard<std::mutex> lock(idsMutex);
                    failures[t] += !ids.insert(handle.GetKeyID()).second;
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (int t = 0; t < Threads; ++t)
    {
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    }
    EXPECT_EQ(static_cast<std::size_t>(Threads * Rounds), ids.size());
    for (std::uint32_t id : ids)
    {
        EXPECT_FALSE(LowLevel::HasKey(id)) << id;
    }
}

}  // namespace

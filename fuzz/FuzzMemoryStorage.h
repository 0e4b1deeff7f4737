/*
 * Keeps two maps under the same kind of key, one for single byte arrays and one for lists of them.
 * The byte-array setters fill the maps and their getters read them back, while the setters of
 * plain kinds drop the value, so a plain getter throws even right after its setter. A failed
 * lookup ends in the one helper that throws CEntryNotFoundException. The contents last as long as
 * the object, and loading or synchronizing does not touch them.
 */
#pragma once

// A storage that keeps the values of the encrypted operations (byte arrays
// and lists of them) in memory, for the stored-value target and its seeds.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "settings/storage/CStorageEncrypted.h"
#include "settings/store/SettingsExceptions.h"

namespace klfuzz
{

// The encrypted value types: per-key (0x100) and built-in key (0x80) forms
// of texts, bytes, number lists and text lists.
constexpr std::uint32_t kEncryptedValueTypes[] = {0x88, 0x108, 0xA0, 0x120,
                                                  0xC2, 0x142, 0xC8, 0x148};

// Keeps byte arrays and lists of them in memory; the other kinds are never
// stored here and read as missing.
class MemoryStorage : public klhelper::CStorageEncrypted
{
public:
    void Load() override {}
    bool Synchronize() override { return true; }
    bool IsAvailable() override { return true; }
    void SetInt(const std::wstring&, std::int32_t) override {}
    std::int32_t GetInt(const std::wstring& key) override { return Missing<std::int32_t>(key); }
    void SetInt64(const std::wstring&, std::int64_t) override {}
    std::int64_t GetInt64(const std::wstring& key) override { return Missing<std::int64_t>(key); }
    void SetDouble(const std::wstring&, double) override {}
    double GetDouble(const std::wstring& key) override { return Missing<double>(key); }
    void SetString(const std::wstring&, const std::wstring&) override {}
    std::wstring GetString(const std::wstring& key) override { return Missing<std::wstring>(key); }
    void SetByteArray(const std::wstring& key, const klhelper::ByteArrayTuple& value) override
    {
        // Replaces an earlier value of the key. A list stored under the same key stays, because
        // the two maps are independent.
        m_bytes[key] = value;
    }
    klhelper::ByteArrayTuple GetByteArray(const std::wstring& key) override
    {
        const auto found = m_bytes.find(key);
        // Missing throws and never returns; it is declared to return the value type so that it can
        // stand as a branch of this conditional.
        return found == m_bytes.end() ? Missing<klhelper::ByteArrayTuple>(key) : found->second;
    }
    void SetStringVector(const std::wstring&, const std::vector<std::wstring>&) override {}
    void SetIntVector(const std::wstring&, const std::vector<int>&) override {}
    void SetInt64Vector(const std::wstring&, const std::vector<std::int64_t>&) override {}
    void SetBoolVector(const std::wstring&, const std::vector<bool>&) override {}
    void SetByteArrayVector(const std::wstring& key,
                            const std::vector<klhelper::ByteArrayTuple>& value) override
    {
        m_lists[key] = value;
    }
    std::vector<std::wstring> GetStringVector(const std::wstring& key) override
    {
        return Missing<std::vector<std::wstring>>(key);
    }
    std::vector<int> GetIntVector(const std::wstring& key) override
    {
        return Missing<std::vector<int>>(key);
    }
    std::vector<std::int64_t> GetInt64Vector(const std::wstring& key) override
    {
        return Missing<std::vector<std::int64_t>>(key);
    }
    std::vector<bool> GetBoolVector(const std::wstring& key) override
    {
        return Missing<std::vector<bool>>(key);
    }
    std::vector<klhelper::ByteArrayTuple> GetByteArrayVector(const std::wstring& key) override
    {
        const auto found = m_lists.find(key);
        return found == m_lists.end() ? Missing<std::vector<klhelper::ByteArrayTuple>>(key)
                                      : found->second;
    }
    void DeleteValue(const std::wstring& key) override
    {
        // One key may have an entry in both maps, so both are cleared; otherwise HasValue would
        // still report it. Erasing an absent key does nothing, so deleting twice is harmless.
        m_bytes.erase(key);
        m_lists.erase(key);
    }
    // The selection is ignored: a key names the same entry whichever sub-storage was chosen.
    void SelectSubStorage(const std::wstring&) override {}
    bool HasValue(const std::wstring& key) override
    {
        // True does not tell which getter will succeed: after SetByteArrayVector alone,
        // GetByteArray still throws for that key.
        return m_bytes.count(key) != 0 || m_lists.count(key) != 0;
    }
    int GetUserScope() override { return 2; }

private:
    // The type parameter serves only the return type, which lets each getter hand the call
    // straight to its return statement.
    template <typename T>
    [[noreturn]] T Missing(const std::wstring& key)
    {
        throw klhelper::CEntryNotFoundException(key);
    }

    std::map<std::wstring, klhelper::ByteArrayTuple> m_bytes;
    std::map<std::wstring, std::vector<klhelper::ByteArrayTuple>> m_lists;
};

}  // namespace klfuzz

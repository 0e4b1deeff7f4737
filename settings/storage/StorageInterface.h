#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "settings/store/PropertyFlags.h"

namespace klhelper
{

// The persistent store of one preference domain. Keys are wide strings; a
// backslash in a key separates the names of nested dictionaries. Getters
// throw CEntryNotFoundException for a missing value or one of another stored
// type. The encrypted operations take the key's registered flags, of which
// only the value-type word matters.
//
// Threads: an implementation holds no lock of its own beyond what keeps its
// files whole; callers serialise writes of one key.
class StorageInterface
{
public:
    virtual ~StorageInterface() = default;

    virtual void Load() = 0;
    virtual bool Synchronize() = 0;
    virtual bool IsAvailable() = 0;

    virtual void SetInt(const std::wstring& key, std::int32_t value) = 0;
    virtual std::int32_t GetInt(const std::wstring& key) = 0;
    virtual void SetInt64(const std::wstring& key, std::int64_t value) = 0;
    virtual std::int64_t GetInt64(const std::wstring& key) = 0;
    virtual void SetDouble(const std::wstring& key, double value) = 0;
    virtual double GetDouble(const std::wstring& key) = 0;
    virtual void SetString(const std::wstring& key, const std::wstring& value) = 0;
    virtual std::wstring GetString(const std::wstring& key) = 0;

    virtual void SaveCryptedString(const std::wstring& key, const std::wstring& value,
                                   const PropertyFlags& flags) = 0;
    virtual std::wstring LoadCryptedString(const std::wstring& key, const PropertyFlags& flags) = 0;

    virtual void SetByteArray(const std::wstring& key, const ByteArrayTuple& value) = 0;
    virtual ByteArrayTuple GetByteArray(const std::wstring& key) = 0;

    virtual void SaveCryptedByteArray(const std::wstring& key, const ByteArrayTuple& value,
                                      const PropertyFlags& flags) = 0;
    virtual ByteArrayTuple LoadCryptedByteArray(const std::wstring& key,
                                                const PropertyFlags& flags) = 0;
    virtual std::vector<int> LoadCryptedIntVector(const std::wstring& key,
                                                  const PropertyFlags& flags) = 0;
    virtual void SaveCryptedIntVector(const std::wstring& key, const std::vector<int>& value,
                                      const PropertyFlags& flags) = 0;
    virtual std::vector<std::wstring> LoadCryptedStringVector(const std::wstring& key,
                                                              const PropertyFlags& flags) = 0;
    virtual void SaveCryptedStringVector(const std::wstring& key,
                                         const std::vector<std::wstring>& value,
                                         const PropertyFlags& flags) = 0;

    virtual void SetStringVector(const std::wstring& key,
                                 const std::vector<std::wstring>& value) = 0;
    virtual void SetIntVector(const std::wstring& key, const std::vector<int>& value) = 0;
    virtual void SetInt64Vector(const std::wstring& key,
                                const std::vector<std::int64_t>& value) = 0;
    virtual void SetBoolVector(const std::wstring& key, const std::vector<bool>& value) = 0;
    virtual void SetByteArrayVector(const std::wstring& key,
                                    const std::vector<ByteArrayTuple>& value) = 0;
    virtual std::vector<std::wstring> GetStringVector(const std::wstring& key) = 0;
    virtual std::vector<int> GetIntVector(const std::wstring& key) = 0;
    virtual std::vector<std::int64_t> GetInt64Vector(const std::wstring& key) = 0;
    virtual std::vector<bool> GetBoolVector(const std::wstring& key) = 0;
    virtual std::vector<ByteArrayTuple> GetByteArrayVector(const std::wstring& key) = 0;

    virtual void DeleteValue(const std::wstring& key) = 0;
    // Selection of a sub-storage by name; the preference storage has none.
    virtual void SelectSubStorage(const std::wstring& name) = 0;
    virtual bool HasValue(const std::wstring& key) = 0;
    // 1 any user, 2 the current user, 0 otherwise.
    virtual int GetUserScope() = 0;
};

}  // namespace klhelper

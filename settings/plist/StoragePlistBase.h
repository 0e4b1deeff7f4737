#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/plist/CStorageEncrypted.h"
#include "settings/plist/PreferenceDomain.h"

namespace klhelper
{

// The storage of one preference domain. A key with backslashes is a path:
// its first component names a top-level dictionary, further components
// nested dictionaries, the last one the value. Every setter writes through
// at once; every getter reads the domain's current file.
//
// Stored forms: int and bool settings as integers, 64-bit integers as
// integers, doubles as reals, texts as strings, bytes as data, vectors as
// arrays (bool vectors of booleans). A getter throws CEntryNotFoundException
// for a missing value, a value of another stored type or a number that does
// not convert exactly.
class StoragePlistBase : public CStorageEncrypted
{
public:
    // Moves top-level keys that contain a backslash below the path they name.
    StoragePlistBase(std::string applicationId, PreferenceUserScope userScope,
                     PreferenceHostScope hostScope);
    ~StoragePlistBase() override;

    void Load() override;
    bool Synchronize() override;
    bool IsAvailable() override;

    void SetInt(const std::wstring& key, std::int32_t value) override;
    std::int32_t GetInt(const std::wstring& key) override;
    void SetInt64(const std::wstring& key, std::int64_t value) override;
    std::int64_t GetInt64(const std::wstring& key) override;
    void SetDouble(const std::wstring& key, double value) override;
    double GetDouble(const std::wstring& key) override;
    void SetString(const std::wstring& key, const std::wstring& value) override;
    std::wstring GetString(const std::wstring& key) override;
    void SetByteArray(const std::wstring& key, const ByteArrayTuple& value) override;
    ByteArrayTuple GetByteArray(const std::wstring& key) override;

    void SetStringVector(const std::wstring& key, const std::vector<std::wstring>& value) override;
    void SetIntVector(const std::wstring& key, const std::vector<int>& value) override;
    void SetInt64Vector(const std::wstring& key, const std::vector<std::int64_t>& value) override;
    void SetBoolVector(const std::wstring& key, const std::vector<bool>& value) override;
    void SetByteArrayVector(const std::wstring& key,
                            const std::vector<ByteArrayTuple>& value) override;
    std::vector<std::wstring> GetStringVector(const std::wstring& key) override;
    std::vector<int> GetIntVector(const std::wstring& key) override;
    std::vector<std::int64_t> GetInt64Vector(const std::wstring& key) override;
    std::vector<bool> GetBoolVector(const std::wstring& key) override;
    std::vector<ByteArrayTuple> GetByteArrayVector(const std::wstring& key) override;

    void DeleteValue(const std::wstring& key) override;
    void SelectSubStorage(const std::wstring& name) override;
    bool HasValue(const std::wstring& key) override;
    int GetUserScope() override;

    const PreferenceDomain& GetDomain() const { return m_domain; }

protected:
    // Writes the value at the key or path; null removes it.
    void SetValue(const std::wstring& key, const PlistValue* value);
    std::optional<PlistValue> CopyValue(const std::wstring& key) const;

private:
    PlistValue CopyExisting(const std::wstring& key) const;
    void MigrateFlatPathKeys();

    PreferenceDomain m_domain;
};

}  // namespace klhelper

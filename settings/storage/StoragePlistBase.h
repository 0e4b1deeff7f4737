#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/storage/CStorageEncrypted.h"
#include "settings/storage/PreferenceDomain.h"

namespace klhelper
{

// The storage of one preference domain. A key with backslashes is a path:
// its first component names a top-level dictionary, further components
// nested dictionaries, the last one the value. Every setter writes through
// at once; every getter reads the domain's current content (see
// PreferenceDomain for when the file is read again).
//
// A top-level key with backslashes (from an older writer or the import) is
// moved below the path it names, unless a value that is no dictionary lies on
// that path ("Foo" a text, key "Foo\Bar"): then it stays a flat key, so that
// both values stay readable, and reads, writes and deletes of that path use
// the flat key for as long as it exists.
//
// The settings carry unsigned 64-bit values in their 64-bit kind (GetUInt64
// answers the bits of GetInt64): GetInt64 answers a stored integer above
// 2^63 - 1 as its 64 bits, and SetInt64 writes a negative number over such an
// integer as the unsigned number with those bits.
//
// Stored forms: int and bool settings as integers, 64-bit integers as
// integers, doubles as reals, texts as strings, bytes as data, vectors as
// arrays (bool vectors of booleans). A getter throws CEntryNotFoundException
// for a missing value, a value of another stored type or a number that does
// not convert exactly.
class StoragePlistBase : public CStorageEncrypted
{
public:
    // Moves top-level keys that contain a backslash below the path they name
    // (see above).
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
    // Stores what `make` answers for the value stored at the key or path (null
    // when there is none); an empty answer removes the value. One
    // read-modify-write of the file.
    void ChangeValue(const std::wstring& key,
                     const std::function<std::optional<PlistValue>(const PlistValue*)>& make);
    std::optional<PlistValue> CopyValue(const std::wstring& key) const;

private:
    PlistValue CopyExisting(const std::wstring& key) const;
    void MigrateFlatPathKeys();

    PreferenceDomain m_domain;
};

}  // namespace klhelper

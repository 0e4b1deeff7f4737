#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

enum class PreferenceUserScope
{
    AnyUser,
    CurrentUser
};

enum class PreferenceHostScope
{
    AnyHost,
    CurrentHost
};

// One preference domain: the top-level dictionary of the property-list file
// "<application ID>.plist", kept in the current user's preferences folder
// ("~/.config/kolmarinth/") or, for any user, in the machine-wide one
// ("/etc/kolmarinth/"; see platform/files/Paths.h).
//
// Nothing is cached: every read reads the file, every change rewrites it at
// once. A change is a read-modify-write under an in-process mutex and an
// advisory lock on "<file>.lock", and the new content replaces the file by
// rename, so concurrent writers in threads or processes lose no key and a
// crash never leaves a torn file. A file that cannot be parsed reads as an
// empty domain; the next change moves it aside to "<file>.unreadable" before
// writing a fresh one.
class PreferenceDomain
{
public:
    using Dictionary = PlistValue::DictionaryType;

    PreferenceDomain(std::string applicationId, PreferenceUserScope userScope,
                     PreferenceHostScope hostScope);

    const std::string& GetApplicationId() const { return m_applicationId; }
    PreferenceUserScope GetUserScope() const { return m_userScope; }
    PreferenceHostScope GetHostScope() const { return m_hostScope; }
    const std::string& GetFilePath() const { return m_filePath; }

    // Every top-level entry.
    Dictionary CopyAll() const;
    std::optional<PlistValue> CopyValue(const std::string& key) const;
    std::vector<std::string> CopyKeyList() const;
    // Stores the value under the top-level key, or removes the key for null.
    bool SetValue(const std::string& key, const PlistValue* value);
    // Runs `change` on the current entries under the locks and writes the
    // result when it answers true. False when the file could not be written.
    bool Modify(const std::function<bool(Dictionary&)>& change);
    // True when the file is absent or readable.
    bool Synchronize() const;

private:
    enum class ReadState
    {
        Missing,
        Read,
        Unreadable
    };
    ReadState ReadFile(Dictionary& entries) const;

    std::string m_applicationId;
    PreferenceUserScope m_userScope;
    PreferenceHostScope m_hostScope;
    std::string m_folder;
    std::string m_filePath;
};

}  // namespace klhelper

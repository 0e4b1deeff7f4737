#pragma once

#include <functional>
#include <memory>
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
// Reads answer the file's current content, which the process parses once and
// again only after the file changed on disk (PreferenceFileCache), so a write
// by another process is seen at the next read. Every change rewrites the file
// at once: a read-modify-write under an in-process mutex and an advisory lock
// on "<file>.lock", and the new content replaces the file by rename, so
// concurrent writers in threads or processes lose no key and a crash never
// leaves a torn file. The file may be a binary or an XML property list; it is
// written as XML. A file that cannot be parsed reads as an empty domain; the
// next change moves it aside to "<file>.unreadable" before writing a fresh
// one.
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

    // Every top-level entry, as a copy.
    Dictionary CopyAll() const;
    // The same without a copy: the content as last read, which is never
    // changed (a change replaces it).
    std::shared_ptr<const Dictionary> Snapshot() const;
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
    std::string m_applicationId;
    PreferenceUserScope m_userScope;
    PreferenceHostScope m_hostScope;
    std::string m_folder;
    std::string m_filePath;
};

}  // namespace klhelper

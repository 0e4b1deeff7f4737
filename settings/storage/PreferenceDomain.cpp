#include "settings/storage/PreferenceDomain.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "core/logging/Logging.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"
#include "settings/plist/PlistXml.h"
#include "settings/storage/PreferenceFileCache.h"

namespace klhelper
{
namespace
{
constexpr unsigned kFilePermissions = 0600;
constexpr unsigned kFolderPermissions = 0755;

// One mutex per file, for the writers of this process.
std::mutex& FileMutex(const std::string& path)
{
    static std::mutex tableMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> lock(tableMutex);
    std::unique_ptr<std::mutex>& entry = table[path];
    if (!entry)
    {
        entry = std::make_unique<std::mutex>();
    }
    return *entry;
}
}  // namespace

PreferenceDomain::PreferenceDomain(std::string applicationId, PreferenceUserScope userScope,
                                   PreferenceHostScope hostScope)
    : m_applicationId(std::move(applicationId)), m_userScope(userScope), m_hostScope(hostScope)
{
    m_folder = klplatform::ProductFolder(klplatform::FolderKind::Preferences,
                                         userScope == PreferenceUserScope::AnyUser
                                             ? klplatform::FolderDomain::Machine
                                             : klplatform::FolderDomain::User);
    m_filePath = m_folder + "/" + m_applicationId + ".plist";
}

std::shared_ptr<const PreferenceDomain::Dictionary> PreferenceDomain::Snapshot() const
{
    return PreferenceFileCache::Lookup(m_filePath).entries;
}

PreferenceDomain::Dictionary PreferenceDomain::CopyAll() const
{
    return *Snapshot();
}

std::optional<PlistValue> PreferenceDomain::CopyValue(const std::string& key) const
{
    const std::shared_ptr<const Dictionary> entries = Snapshot();
    const auto found = entries->find(key);
    if (found == entries->end())
    {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> PreferenceDomain::CopyKeyList() const
{
    const std::shared_ptr<const Dictionary> entries = Snapshot();
    std::vector<std::string> keys;
    keys.reserve(entries->size());
    for (const auto& entry : *entries)
    {
        keys.push_back(entry.first);
    }
    return keys;
}

bool PreferenceDomain::SetValue(const std::string& key, const PlistValue* value)
{
    return Modify(
        [&](Dictionary& entries)
        {
            if (value == nullptr)
            {
                return entries.erase(key) > 0;
            }
            entries[key] = *value;
            return true;
        });
}

bool PreferenceDomain::Modify(const std::function<bool(Dictionary&)>& change)
{
    std::lock_guard<std::mutex> processLock(FileMutex(m_filePath));
    int error = klplatform::CreateDirectories(m_folder, kFolderPermissions);
    if (error != 0)
    {
        Log(LogFormat(L"PreferenceDomain: cannot create %1%: %2%") % m_folder %
                std::string(std::strerror(error)),
            LogLevelError);
        return false;
    }
    klplatform::ExclusiveFileLock fileLock(m_filePath + ".lock");
    if (!fileLock.IsLocked())
    {
        Log(LogFormat(L"PreferenceDomain: cannot lock %1%: %2%") % m_filePath %
                std::string(std::strerror(fileLock.GetError())),
            LogLevelError);
        return false;
    }
    const PreferenceFileCache::Content current = PreferenceFileCache::Lookup(m_filePath);
    Dictionary entries = *current.entries;
    if (!change(entries))
    {
        return true;
    }
    if (current.state == PreferenceFileCache::State::Unreadable)
    {
        const std::string aside = m_filePath + ".unreadable";
        if (std::rename(m_filePath.c_str(), aside.c_str()) != 0)
        {
            Log(LogFormat(L"PreferenceDomain: cannot move aside %1%") % m_filePath, LogLevelError);
            return false;
        }
    }
    std::string bytes = WritePlistXml(PlistValue::Dictionary(entries));
    error = klplatform::ReplaceFileAtomically(m_filePath, bytes, kFilePermissions);
    if (error != 0)
    {
        Log(LogFormat(L"PreferenceDomain: cannot write %1%: %2%") % m_filePath %
                std::string(std::strerror(error)),
            LogLevelError);
        return false;
    }
    PreferenceFileCache::Remember(m_filePath, std::move(bytes), std::move(entries));
    return true;
}

bool PreferenceDomain::Synchronize() const
{
    return PreferenceFileCache::Lookup(m_filePath).state != PreferenceFileCache::State::Unreadable;
}

}  // namespace klhelper

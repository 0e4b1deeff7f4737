#include "settings/userdefaults/UserDefaultsMigration.h"

#include <cerrno>

#include "platform/files/AtomicFile.h"
#include "platform/files/FileOwnership.h"
#include "platform/files/Paths.h"
#include "settings/plist/PlistXml.h"
#include "settings/storage/PreferenceDomain.h"
#include "settings/userdefaults/FoundationConversions.h"

namespace klhelper
{
namespace
{
constexpr unsigned kMigratedFolderPermissions = 0755;
constexpr unsigned kMigratedFilePermissions = 0644;

std::string LastPathComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentFolder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The preference domain a name stands for.
std::optional<PreferenceDomain> DomainForName(const std::string& name)
{
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos)
    {
        return PreferenceDomain(name, PreferenceUserScope::CurrentUser,
                                PreferenceHostScope::AnyHost);
    }
    const std::string folder = name.substr(0, slash);
    const std::string applicationId = name.substr(slash + 1);
    if (applicationId.empty())
    {
        return std::nullopt;
    }
    if (folder == "/Library/Preferences")
    {
        return PreferenceDomain(applicationId, PreferenceUserScope::AnyUser,
                                PreferenceHostScope::AnyHost);
    }
    if (folder == "~/Library/Preferences" ||
        folder == klplatform::ProductFolder(klplatform::FolderKind::Preferences,
                                            klplatform::FolderDomain::User))
    {
        return PreferenceDomain(applicationId, PreferenceUserScope::CurrentUser,
                                PreferenceHostScope::AnyHost);
    }
    return std::nullopt;
}

std::optional<UserDefaultsMigration::Dictionary> ReadDictionaryFile(const std::string& path)
{
    std::optional<PlistValue> value = ReadPropertyListFile(path);
    if (!value || !value->Is(PlistValue::Type::Dictionary))
    {
        return std::nullopt;
    }
    return std::move(value->MutableDictionary());
}
}  // namespace

std::string UserDefaultsMigration::ApplicationSupportPath()
{
    return klplatform::ProductFolder(klplatform::FolderKind::ApplicationSupport,
                                     klplatform::FolderDomain::User);
}

void UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain(
    const std::string& targetDomain, const std::string& sourceDomain)
{
    ReplaceDefaultsInDomainWithDefaults(targetDomain, PersistentDomainForName(sourceDomain));
}

void UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaults(
    const std::string& domain, const std::optional<Dictionary>& defaults)
{
    if (!defaults)
    {
        return;
    }
    const std::string folder = ApplicationSupportPath();
    const std::string path = JoinPath(folder, LastPathComponent(domain));
    if (klplatform::CreateDirectories(folder, kMigratedFolderPermissions) != 0 ||
        klplatform::ReplaceFileAtomically(path, WritePlistXml(PlistValue::Dictionary(*defaults)),
                                          kMigratedFilePermissions) != 0)
    {
        return;
    }
    klplatform::CopyOwnershipFromFolder(ParentFolder(path), path);
}

void UserDefaultsMigration::ImportDefaultsWithDomain(const std::string& domain,
                                                     const std::optional<std::string>& libraryPath,
                                                     bool merge)
{
    const std::string name = libraryPath ? JoinPath(*libraryPath, domain) : domain;
    const std::string path = JoinPath(ApplicationSupportPath(), domain);
    if (std::optional<Dictionary> entries = ReadDictionaryFile(path))
    {
        if (merge)
        {
            if (std::optional<Dictionary> existing = PersistentDomainForName(name))
            {
                for (auto& [key, value] : *entries)
                {
                    (*existing)[key] = std::move(value);
                }
                entries = std::move(existing);
            }
        }
        SetPersistentDomain(*entries, name);
    }
    klplatform::RemoveFile(path);
}

std::optional<UserDefaultsMigration::Dictionary> UserDefaultsMigration::PersistentDomainForName(
    const std::string& name)
{
    const std::optional<PreferenceDomain> domain = DomainForName(name);
    if (!domain)
    {
        return std::nullopt;
    }
    std::string bytes;
    if (klplatform::ReadWholeFile(domain->GetFilePath(), bytes) == ENOENT)
    {
        return std::nullopt;
    }
    return domain->CopyAll();
}

bool UserDefaultsMigration::SetPersistentDomain(const Dictionary& entries, const std::string& name)
{
    std::optional<PreferenceDomain> domain = DomainForName(name);
    if (!domain)
    {
        return false;
    }
    return domain->Modify(
        [&entries](Dictionary& current)
        {
            current = entries;
            return true;
        });
}

}  // namespace klhelper

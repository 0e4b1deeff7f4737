/*
 * Chooses the preference domain and scopes for a settings storage and prepares that domain before
 * opening it. CreateStorage decides by kind and by the situation of the process, imports legacy
 * settings into an empty domain, and for root or the agent also clears out the old password. The
 * free functions are entry points that return the result as a StorageInterface.
 */
#include "settings/storage/StoragePlistOSX.h"

#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistImport.h"

namespace klhelper
{

StoragePlistOSX::StoragePlistOSX(std::string applicationId, PreferenceUserScope userScope,
                                 PreferenceHostScope hostScope)
    : StoragePlistBase(std::move(applicationId), userScope, hostScope)
{
}

std::shared_ptr<StoragePlistOSX> StoragePlistOSX::CreateStorage(
    int kind, const std::optional<std::string>& applicationId)
{
    PreferenceUserScope userScope = PreferenceUserScope::CurrentUser;
    PreferenceHostScope hostScope = PreferenceHostScope::AnyHost;
    std::string domain = kApplicationId;
    std::string legacy = kLegacyApplicationId;
    bool machineOfService = false;
    if (kind != 2)
    {
        if (ProcessSituation::IsRoot() || ProcessSituation::IsRunningAsAgent())
        {
            userScope = PreferenceUserScope::AnyUser;
            hostScope = PreferenceHostScope::CurrentHost;
            machineOfService = true;
        }
        else
        {
            domain = kMachineApplicationId;
            legacy = kLegacyMachineApplicationId;
        }
    }
    // A domain given by the caller replaces only the name; the scopes chosen above still apply,
    // and neither import nor password move takes place.
    if (applicationId)
    {
        return std::make_shared<StoragePlistOSX>(*applicationId, userScope, hostScope);
    }
    if (PreferenceDomain(domain, userScope, hostScope).CopyKeyList().empty())
    {
        // For root or the agent the import is forced, so a legacy "Always_Online" key does not
        // stop it.
        StoragePlistImport::Import(domain, userScope, hostScope, legacy, machineOfService);
    }
    if (machineOfService)
    {
        StoragePlistImport::MoveOldPassword(domain, userScope, hostScope);
    }
    // Constructed last because the base constructor moves flat keys with backslashes below their
    // path, which includes the exported password key written by the steps above.
    return std::make_shared<StoragePlistOSX>(domain, userScope, hostScope);
}

std::shared_ptr<StorageInterface> CreateSettingsStorage(int kind, bool flag,
                                                        const std::wstring& name)
{
    (void)flag;
    (void)name;
    return StoragePlistOSX::CreateStorage(kind);
}

std::shared_ptr<StorageInterface> CreateSettingsStorage(int kind, bool flag)
{
    return CreateSettingsStorage(kind, flag, std::wstring());
}

std::shared_ptr<StorageInterface> CreateSystemWideStorageInterface()
{
    return std::make_shared<StoragePlistOSX>(StoragePlistOSX::kApplicationId,
                                             PreferenceUserScope::AnyUser,
                                             PreferenceHostScope::CurrentHost);
}

}  // namespace klhelper

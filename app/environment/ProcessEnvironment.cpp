#include "app/environment/ProcessEnvironment.h"

#include <optional>
#include <string>

#include "app/environment/StandardUserDefaults.h"
#include "core/system/AdminUser.h"
#include "core/system/RootUser.h"
#include "settings/store/ISettings.h"

bool ProcessEnvironment::IsRunningAsAdministrator()
{
    return klhelper::IsAdminUser();
}

bool ProcessEnvironment::IsRunningInSystemAccount()
{
    return klhelper::IsRootUser();
}

bool ProcessEnvironment::IsAgent()
{
    return StandardUserDefaults::BoolForKey("RunAsAgent");
}

std::uint32_t ProcessEnvironment::ModuleFromArguments()
{
    const std::optional<std::string> module = StandardUserDefaults::ArgumentForKey("Module");
    if (!module)
    {
        return 0;
    }
    if (*module == "Full")
    {
        return 1;
    }
    if (*module == "Host")
    {
        return 4;
    }
    if (*module == "PH")
    {
        return 2;
    }
    if (*module == "PM")
    {
        return 10;
    }
    return 0;
}

std::set<std::string> ProcessEnvironment::ShellArgumentKeys()
{
    return {"RunAsAgent", "Module", "AppleLanguages"};
}

bool IsRunningAsAgent()
{
    return ProcessEnvironment::IsAgent();
}

bool HasPermanentPassword(const std::shared_ptr<klhelper::ISettings>& settings)
{
    return settings && !settings->GetByteArrayPtrTuple(L"PermanentPassword").Empty();
}

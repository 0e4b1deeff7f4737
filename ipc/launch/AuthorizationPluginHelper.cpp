#include "ipc/launch/AuthorizationPluginHelper.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/logging/Logging.h"
#include "ipc/launch/LaunchJobFiles.h"
#include "platform/machine/SystemLog.h"
#include "platform/process/SharedSlot.h"

namespace klinterprocessbase
{
namespace
{

using klhelper::PlistValue;

constexpr const char* kLoginRight = "system.login.console";
constexpr const char* kPluginName = "KolmarinthAuthPlugin";
constexpr const char* kMechanismName = "start";
constexpr const char* kPluginBundlePath =
    "/Library/Security/SecurityAgentPlugins/KolmarinthAuthPlugin.bundle";
constexpr const char* kInsertBefore = "loginwindow:login";

klplatform::SharedSlot<LoginRightsDatabase> g_database;

bool Contains(const PlistValue::ArrayType& array, const std::string& text)
{
    return std::any_of(
        array.begin(), array.end(),
        [&text](const PlistValue& element)
        { return element.Is(PlistValue::Type::String) && element.StringValue() == text; });
}

// The mechanisms' state: none when the right cannot be read, else whether
// the entry is among them.
std::optional<bool> EntryPresent()
{
    PlistValue::ArrayType mechanisms;
    if (AuthorizationPluginHelper::RightsWithRightsDictionary(nullptr, &mechanisms) != 0)
    {
        return std::nullopt;
    }
    return Contains(mechanisms, AuthorizationPluginHelper::AuthPluginMechanismEntry());
}

}  // namespace

std::shared_ptr<LoginRightsDatabase> GetLoginRightsDatabase()
{
    return g_database.Get();
}

void SetLoginRightsDatabase(std::shared_ptr<LoginRightsDatabase> database)
{
    g_database.Set(std::move(database));
}

void AuthorizationPluginHelper::AddAuthPluginMechanism()
{
    ChangeAuthPluginMechanismWithRemove(false);
}

void AuthorizationPluginHelper::RemoveAuthPluginMechanism()
{
    ChangeAuthPluginMechanismWithRemove(true);
}

bool AuthorizationPluginHelper::ShouldAuthPluginBeAddedToDatabase()
{
    const std::optional<bool> present = EntryPresent();
    return !present || !*present;
}

bool AuthorizationPluginHelper::ShouldAuthPluginBeRemovedFromDisk()
{
    const std::optional<bool> present = EntryPresent();
    return present && !*present;
}

std::string AuthorizationPluginHelper::AuthPluginMechanismEntry()
{
    return std::string(kPluginName) + ":" + kMechanismName;
}

int AuthorizationPluginHelper::IsAuthorizationClassValid(const PlistValue* value)
{
    if (value == nullptr || !value->Is(PlistValue::Type::String) || value->StringValue().empty())
    {
        return kStatusWrongType;
    }
    return value->StringValue() == "evaluate-mechanisms" ? 0 : kStatusInternal;
}

int AuthorizationPluginHelper::RightsWithRightsDictionary(PlistValue* rights,
                                                          PlistValue::ArrayType* mechanisms)
{
    const auto database = GetLoginRightsDatabase();
    if (!database)
    {
        // This platform has no rights database: the right stays as it is.
        klhelper::Log(L"AuthorizationPluginHelper: no login rights database on this platform",
                      klhelper::LogLevelWarning);
        return kStatusInternal;
    }
    PlistValue definition;
    const int status = database->ReadRight(kLoginRight, definition);
    if (status != 0)
    {
        return status;
    }
    if (!definition.Is(PlistValue::Type::Dictionary))
    {
        return kStatusWrongType;
    }
    const auto& entries = definition.DictionaryValue();
    const auto kind = entries.find("class");
    const int classStatus =
        IsAuthorizationClassValid(kind != entries.end() ? &kind->second : nullptr);
    if (classStatus != 0)
    {
        return classStatus;
    }
    const auto found = entries.find("mechanisms");
    if (found == entries.end() || !found->second.Is(PlistValue::Type::Array))
    {
        return kStatusWrongType;
    }
    if (mechanisms != nullptr)
    {
        *mechanisms = found->second.ArrayValue();
    }
    if (rights != nullptr)
    {
        *rights = std::move(definition);
    }
    return 0;
}

std::optional<PlistValue::ArrayType> AuthorizationPluginHelper::RemoveMechanismString(
    const std::string& mechanism, const PlistValue::ArrayType& array)
{
    if (!Contains(array, mechanism))
    {
        return std::nullopt;
    }
    PlistValue::ArrayType result;
    for (const PlistValue& element : array)
    {
        if (!(element.Is(PlistValue::Type::String) && element.StringValue() == mechanism))
        {
            result.push_back(element);
        }
    }
    return result;
}

std::optional<PlistValue::ArrayType> AuthorizationPluginHelper::AddMechanismString(
    const std::string& mechanism, const PlistValue::ArrayType& array, const std::string& before)
{
    const auto position =
        std::find_if(array.begin(), array.end(),
                     [&before](const PlistValue& element)
                     {
                         return element.Is(PlistValue::Type::String) &&
                                element.StringValue().compare(0, before.size(), before) == 0;
                     });
    if (position == array.end())
    {
        return std::nullopt;
    }
    PlistValue::ArrayType result(array.begin(), position);
    result.push_back(PlistValue::String(mechanism));
    result.insert(result.end(), position, array.end());
    return result;
}

void AuthorizationPluginHelper::ChangeAuthPluginMechanismWithRemove(bool remove)
{
    const std::string entry = AuthPluginMechanismEntry();
    struct stat status
    {
    };
    if (!remove && ::stat(InstalledPath(kPluginBundlePath).c_str(), &status) != 0)
    {
        klplatform::WriteSystemLog("KolmarinthAuthPlugin couldn't be located!");
        return;
    }
    PlistValue rights;
    PlistValue::ArrayType mechanisms;
    if (RightsWithRightsDictionary(&rights, &mechanisms) != 0)
    {
        return;
    }
    // Never added twice, never removed when absent.
    if (remove != Contains(mechanisms, entry))
    {
        return;
    }
    const std::optional<PlistValue::ArrayType> changed =
        remove ? RemoveMechanismString(entry, mechanisms)
               : AddMechanismString(entry, mechanisms, kInsertBefore);
    if (!changed)
    {
        return;
    }
    rights.MutableDictionary()["mechanisms"] = PlistValue::Array(*changed);
    const int written = GetLoginRightsDatabase()->WriteRight(kLoginRight, rights);
    if (written != 0)
    {
        klplatform::WriteSystemLog(std::string("The rights entry ") + kLoginRight +
                                   " couldn't be written back (error:" + std::to_string(written) +
                                   ")");
    }
}

}  // namespace klinterprocessbase

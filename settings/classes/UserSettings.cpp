#include "settings/classes/UserSettings.h"

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/master/ReportParameterTable.h"
#include "core/system/AdminUser.h"
#include "core/system/PreferredLanguage.h"
#include "core/wire/BCommand.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/policy/UserSettingsConverter.h"
#include "settings/storage/PreferenceDomain.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "settings/store/SettingsKeys.h"

namespace klshared
{
namespace
{
using klhelper::PropertyValue;

// The process type whose machine-wide keys (0x1 with 0x8) are written to the
// machine-wide storage directly.
constexpr std::uint32_t kMachineWriterProcessType = 8;

constexpr std::uint32_t kSentToServiceOnly = klhelper::AttributeExchanged;
constexpr std::uint32_t kNeverSent = klhelper::AttributeNotTakenOver | klhelper::AttributeNotSent;
constexpr std::uint32_t kLeftOutOfSendAll =
    klhelper::AttributeExchanged | klhelper::AttributeNotSent;

std::vector<std::shared_ptr<klhelper::ISettingsConverter>> UserSettingsConverters()
{
    return {std::make_shared<UserSettingsConverter>()};
}

std::shared_ptr<klhelper::StorageInterface> MachineWideStorage()
{
    return std::make_shared<klhelper::StoragePlistOSX>(klhelper::StoragePlistOSX::kApplicationId,
                                                       klhelper::PreferenceUserScope::AnyUser,
                                                       klhelper::PreferenceHostScope::AnyHost);
}
}  // namespace

UserSettings::UserSettings()
    : UserSettingsBase(klhelper::kUserSettingsKind, UserSettingsConverters())
{
    RegisterUserSettingsKeys(*this,
                             [this]()
                             {
                                 ConnectBoolChanged(UserSettingsKeys::ClientTabs,
                                                    [this](const std::wstring& key, bool previous)
                                                    { OnClientTabsChanged(key, previous); });
                             });
}

UserSettings::~UserSettings() = default;

void UserSettings::SetProperty(const std::wstring& key, const PropertyValue& value,
                               bool doNotPersist, klhelper::PropertyChangedBy changedBy)
{
    const std::uint32_t attributes = GetPropertyFlags(key).attributes;
    const PropertyValue previous = GetPropertyValue(key);
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();

    const bool machineWide = (attributes & klhelper::AttributeExchanged) != 0 &&
                             (attributes & klhelper::AttributeMachineSettings) != 0;
    if (endpoint && machineWide && endpoint->GetOwnProcessType() == kMachineWriterProcessType)
    {
        SetPropertyValueInStorage(key, value, MachineWideStorage(), klhelper::kMachineSettingsKind,
                                  doNotPersist, changedBy);
    }
    else
    {
        UserSettingsBase::SetProperty(key, value, doNotPersist, changedBy);
    }

    if (!endpoint)
    {
        return;
    }
    const PropertyValue current = GetPropertyValue(key);
    const std::uint32_t mask = (attributes & kSentToServiceOnly) != 0
                                   ? ISettingsIpcEndpoint::kServiceProcessType
                                   : endpoint->GetPeerDestinationMask();
    if (mask == 0 || (attributes & kNeverSent) != 0)
    {
        return;
    }
    klhelper::BCommand command = klhelper::BuildSettingsCommand(key, current);
    command.AddParamAny(klhelper::SettingsCommandFormat::kPreviousValueParameter, previous,
                        klhelper::SettingsCommandFormat::kPreviousDescriptorParameter);
    endpoint->SendCommand(command, mask);
}

void UserSettings::SendAllUserSettings()
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        return;
    }
    ForEachProperty(
        [&](const std::wstring& key, const std::shared_ptr<klhelper::PropertyEntry>& entry,
            const PropertyValue& value)
        {
            const klhelper::PropertyFlags flags = entry->GetFlags();
            if (flags.valueType == 0 || (flags.attributes & kLeftOutOfSendAll) != 0)
            {
                return;
            }
            endpoint->SendCommand(klhelper::BuildSettingsCommand(key, value),
                                  endpoint->GetPeerDestinationMask());
        },
        true);
}

bool UserSettings::LoadUserSettings()
{
    bool loaded =
        LoadFromStorage(MachineWideStorage(),
                        klhelper::PropertyFlags(klhelper::AttributeExcludedFromMachineStorage, 0));
    if (!klhelper::ProcessSituation::IsRoot())
    {
        const std::wstring adminRights = L"Security_Adminrights";
        if (!(IsPropertyRegistered(adminRights) && GetBool(adminRights)) || klhelper::IsAdminUser())
        {
            loaded = LoadFromStorage(klhelper::CreateSettingsStorage(2, false),
                                     klhelper::PropertyFlags());
        }
        if (!klhelper::IsEditionModule5())
        {
            const std::shared_ptr<klhelper::StorageInterface> storage =
                klhelper::CreateSettingsStorage(2, false);
            storage->SelectSubStorage(L"Temp");
            SetStorage(storage);
        }
    }
    SetProperty(klhelper::BaseSettingsKeys::Version, klhelper::GetVersionString(), false,
                klhelper::ChangedByUser);
    return loaded;
}

void UserSettings::OnClientTabsChanged(const std::wstring&, bool)
{
    const bool enabled = GetBool(UserSettingsKeys::ClientTabs);
    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        SendInfoValue(*endpoint,
                      static_cast<std::uint32_t>(klhelper::ReportParameter::ClientTabsEnabled),
                      enabled ? 1 : 0);
    }
}

std::wstring GetLanguageSetting()
{
    if (!GetUserSettings())
    {
        return std::wstring();
    }
    return klhelper::GetPreferredLanguage();
}

}  // namespace klshared

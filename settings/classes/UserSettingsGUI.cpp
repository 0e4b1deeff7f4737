#include "settings/classes/UserSettingsGUI.h"

#include "core/errors/CException.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsKeyTable.h"

namespace klgui
{
namespace
{
bool IsPredefinedPassword(const std::wstring& key)
{
    return key == L"CPHPasswordData" || key == L"CPHPasswordId" || key == L"CPMPassword";
}
}  // namespace

UserSettingsGUI::UserSettingsGUI()
{
    using namespace klhelper;
    RegisterKeyTable(
        *this, {{UserSettingsGUIKeys::CtrlLeftMouseMeansRightMouse,
                 AttributeKeyClass2 | AttributeUserSettings | AttributeNotSent, ValueTypeBool},
                {UserSettingsGUIKeys::MonochromeIcon, IsEditionUnattended(),
                 AttributeKeyClass2 | AttributeUserSettings | AttributeNotSent, ValueTypeBool},
                {UserSettingsGUIKeys::ShowMainWindowDuringNextStartup,
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeBool},
                {UserSettingsGUIKeys::DesktopStandIn,
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeBool},
                // It lets a session start without asking the person again:
                // kept encrypted as the login secrets are.
                {UserSettingsGUIKeys::WaylandRestoreToken, std::wstring(),
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent,
                 ValueTypeString | ValueTypeBuiltInKeyEncrypted},
                {UserSettingsGUIKeys::ClientWindowRect,
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeIntVector},
                {L"BetterChatWindowRect",
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeIntVector},
                {L"BetterChatSplitterPos",
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeInt},
                // The picture-upload service and its test instance
                // ("UseTestMasterKeys" chooses).
                {L"AccountPictureUploadURL", L"https://avatarupload.kolmarinth.com/upload",
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeString},
                {L"AccountPictureUploadTestURL", L"https://avatarupload-test.kolmarinth.com/upload",
                 AttributeKeyClass3 | AttributeUserSettings | AttributeNotSent, ValueTypeString}});
}

UserSettingsGUI::~UserSettingsGUI() = default;

bool UserSettingsGUI::HandleSettingChangeCommand(const klhelper::BCommand& command)
{
    const std::wstring key =
        command.GetParamString(klhelper::SettingsCommandFormat::kKeyParameter).second;
    klhelper::PropertyValue announced;
    try
    {
        announced = command
                        .GetParamAny(klhelper::SettingsCommandFormat::kValueParameter,
                                     klhelper::SettingsCommandFormat::kValueDescriptorParameter)
                        .second;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"UserSettingsGUI::HandleSettingChangeCommand", error);
        return false;
    }
    const klhelper::PropertyValue current = GetPropertyValue(key);
    if (IsPredefinedPassword(key))
    {
        if (current != announced && current != GetDefaultValue(key))
        {
            return true;
        }
        SetPropertyFromCommand(command);
        return false;
    }
    if (current != announced)
    {
        SetPropertyFromCommand(command);
    }
    return false;
}

std::pair<std::shared_ptr<UserSettingsGUI>, bool> CreateUserSettingsGUI()
{
    auto settings = std::make_shared<UserSettingsGUI>();
    const bool loaded = settings->LoadUserSettings();
    return {settings, loaded};
}

}  // namespace klgui

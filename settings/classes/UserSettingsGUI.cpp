#include "settings/classes/UserSettingsGUI.h"

#include "core/wire/BCommand.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/identity/ProductEdition.h"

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
    RegisterProperty(L"CtrlLeftMouseMeansRightMouse", false, 0x20000012, 16);
    RegisterProperty(L"MonochromeIcon", klhelper::IsEditionUnattended(), 0x20000012, 16);
    RegisterProperty(L"ShowMainWindowDuringNextStartup", false, 0x40000012, 16);
    RegisterProperty(L"BetterChatWindowRect", std::vector<int>(), 0x40000012, 66);
    RegisterProperty(L"BetterChatSplitterPos", 0, 0x40000012, 2);
}

UserSettingsGUI::~UserSettingsGUI() = default;

bool UserSettingsGUI::HandleSettingChangeCommand(const klhelper::BCommand& command)
{
    const std::wstring key = command.GetParamString(1).second;
    klhelper::PropertyValue announced;
    try
    {
        announced = command.GetParamAny(2, 5).second;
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

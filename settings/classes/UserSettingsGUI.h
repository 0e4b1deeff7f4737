#pragma once

#include <memory>
#include <utility>

#include "settings/classes/UserSettings.h"

namespace klgui
{

// The names of the keys only the interface registers.
namespace UserSettingsGUIKeys
{
constexpr const wchar_t* CtrlLeftMouseMeansRightMouse = L"CtrlLeftMouseMeansRightMouse";
constexpr const wchar_t* MonochromeIcon = L"MonochromeIcon";
constexpr const wchar_t* ShowMainWindowDuringNextStartup = L"ShowMainWindowDuringNextStartup";
// The desktop process shows the pattern screen and only logs the partner's
// input, also on a machine with a display (tests that need a known picture).
constexpr const wchar_t* DesktopStandIn = L"DesktopStandIn";
// The desktop portal's token for the person's choice to be remembered: the
// next session of a Wayland desktop starts without asking again.
constexpr const wchar_t* WaylandRestoreToken = L"WaylandRestoreToken";
// Where a person last put the remote-control window: left, bottom, width
// and height in screen points.
constexpr const wchar_t* ClientWindowRect = L"ClientWindowRect";
}  // namespace UserSettingsGUIKeys

// The user settings of the interface process: five keys that only the
// interface uses, and the rule by which it takes over a settings change that
// another process announces.
using UserSettingsGUIBase = klshared::UserSettings;

class UserSettingsGUI : public UserSettingsGUIBase
{
public:
    UserSettingsGUI();
    ~UserSettingsGUI() override;

    // Applies an announced value unless the interface keeps its own. True
    // means it keeps its own value: the caller then sends it back.
    bool HandleSettingChangeCommand(const klhelper::BCommand& command) override;
};

// Builds the object and loads it (LoadUserSettings); the bool is the load's
// result.
std::pair<std::shared_ptr<UserSettingsGUI>, bool> CreateUserSettingsGUI();

}  // namespace klgui

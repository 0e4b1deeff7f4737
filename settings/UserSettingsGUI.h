#pragma once

#include <memory>
#include <utility>

#include "settings/Settings.h"

namespace klgui
{

// The user settings of the interface process: five keys that only the
// interface uses, and the rule by which it takes over a settings change that
// another process announces.
//
// Its base stands for the user settings class; until that class exists the
// facade itself is the base, built for the user-settings kind.
using UserSettingsGUIBase = klhelper::Settings;

class UserSettingsGUI : public UserSettingsGUIBase
{
public:
    UserSettingsGUI();
    ~UserSettingsGUI() override;

    // Applies an announced value unless the interface keeps its own. True
    // means it keeps its own value: the caller then sends it back.
    virtual bool HandleSettingChangeCommand(const klhelper::BCommand& command);
};

// Builds the object and loads it from the user-settings storage; the bool
// is the load's result.
std::pair<std::shared_ptr<UserSettingsGUI>, bool> CreateUserSettingsGUI();

}  // namespace klgui

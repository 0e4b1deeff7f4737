#include "settings/classes/UserSettingsGUI.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "settings/store/SettingsCommand.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{

klhelper::BCommand Announce(const std::wstring& key, const klhelper::PropertyValue& value)
{
    klhelper::BCommand command(klhelper::SettingsCommandFormat::kCommandType,
                               klhelper::SettingsCommandFormat::kCommandClass, nullptr);
    command.AddParam(klhelper::SettingsCommandFormat::kKeyParameter, key);
    command.AddParamAny(klhelper::SettingsCommandFormat::kValueParameter, value,
                        klhelper::SettingsCommandFormat::kValueDescriptorParameter);
    return command;
}

TEST(UserSettingsGUITest, FreshObjectHasItsDefaults)
{
    kltest::SettingsTestHome home;
    const auto created = CreateUserSettingsGUI();
    EXPECT_TRUE(created.second);
    EXPECT_EQ(created.first->GetInt(L"BetterChatSplitterPos"), 0);
    EXPECT_EQ(created.first->GetPropertyValue(L"BetterChatWindowRect"),
              klhelper::PropertyValue(std::vector<int>()));
    EXPECT_FALSE(created.first->GetBool(L"MonochromeIcon"));
}

TEST(UserSettingsGUITest, PredefinedPasswordsKeepTheInterfaceValue)
{
    kltest::SettingsTestHome home;
    UserSettingsGUI settings;
    settings.RegisterProperty(L"CPHPasswordId", L"", 0x40000012, 8);
    EXPECT_FALSE(settings.HandleSettingChangeCommand(Announce(L"CPHPasswordId", L"announced")));
    EXPECT_EQ(settings.GetString(L"CPHPasswordId"), L"announced");
    EXPECT_TRUE(settings.HandleSettingChangeCommand(Announce(L"CPHPasswordId", L"other")));
    EXPECT_EQ(settings.GetString(L"CPHPasswordId"), L"announced");

    int changes = 0;
    settings.ConnectBoolChanged(L"CtrlLeftMouseMeansRightMouse",
                                [&](const std::wstring&, bool) { ++changes; });
    EXPECT_FALSE(
        settings.HandleSettingChangeCommand(Announce(L"CtrlLeftMouseMeansRightMouse", false)));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(
        settings.HandleSettingChangeCommand(Announce(L"CtrlLeftMouseMeansRightMouse", true)));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(settings.GetBool(L"CtrlLeftMouseMeansRightMouse"));
}

}  // namespace
}  // namespace klgui

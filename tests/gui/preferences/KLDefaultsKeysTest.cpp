/*
 * Checks that the list of defaults keys agrees with what the user and machine settings register,
 * so that no key is left without settings to serve it.
 */
#include "gui/preferences/KLDefaultsKeys.h"

#include <gtest/gtest.h>

#include <set>

#include "gui/preferences/KLDefaultsValidation.h"
#include "settings/classes/MachineSettings.h"
#include "settings/classes/UserSettingsGUI.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

TEST(KLDefaultsKeysTest, EveryDefaultsKeyIsRegisteredByTheUserOrTheMachineSettings)
{
    kltest::SettingsTestHome home;
    kltest::ScopedIpcEndpoint endpoint{std::make_shared<kltest::RecordingIpcEndpoint>(1, 0)};
    const auto user = std::make_shared<klgui::UserSettingsGUI>();
    const auto machine = std::make_shared<klnetwork::MachineSettings>();
    const auto keys = KLDefaultsKeys::AllDefaultsKeys();
    // A key added to or removed from the list needs this number changed too.
    EXPECT_EQ(144U, keys.size());
    // A set keeps equal keys once, so a key listed twice makes it smaller than the list.
    EXPECT_EQ(keys.size(), std::set<std::wstring>(keys.begin(), keys.end()).size());
    for (const auto& key : keys)
    {
        // Registration by one of the two is enough.
        EXPECT_TRUE(user->IsPropertyRegistered(key) || machine->IsPropertyRegistered(key)) << key;
    }
    // Names grouped with a backslash keep it.
    EXPECT_EQ(L"MultiMedia\\NoiseGateThresholdV3",
              std::wstring(KLDefaultsKeys::MultiMedia_NoiseGateThresholdV3));
    KLDefaultsValidation::ValidateDefaultsMapping();
}

}  // namespace

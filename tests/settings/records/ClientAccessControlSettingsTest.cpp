#include "settings/records/ClientAccessControlSettings.h"

#include <gtest/gtest.h>

#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using klclientbase::RCAccessControl;

TEST(ClientAccessControlSettingsTest, ACustomRecordRoundTripsWithChangingSidesDenied)
{
    kltest::SettingsTestHome home;
    kltest::TestUserSettings settings;

    WriteClientAccessControlType(3, &settings);
    EXPECT_EQ(ReadClientAccessControlType(&settings), 3);
    EXPECT_EQ(settings.GetInt(L"AccessControl\\AC_Client_AccessControlType"), 3);

    RCAccessControl written(RCAccessControl::kCustomProfile);
    written.SetFileTransfer(klclientbase::AccessAllowed)
        .SetRemoteControl(klclientbase::AccessAfterConfirmation)
        .SetAllowVPN(klclientbase::AccessDenied)
        .SetAllowPartnerViewDesktop(klclientbase::AccessAfterConfirmation)
        .SetSwitchSides(klclientbase::AccessAllowed);
    written.SetFlag(true);
    WriteClientAccessControl(written, &settings);
    EXPECT_EQ(settings.GetInt(L"AccessControl\\AC_Client_Custom_RemoteControlAccess"), 1);
    EXPECT_TRUE(settings.GetBool(L"AccessControl\\AC_Client_Custom_DisableRemoteInputAtStart"));

    const RCAccessControl read = ReadClientAccessControl(&settings, &settings);
    EXPECT_EQ(read.GetProfile(), RCAccessControl::kCustomProfile);
    for (int what = 0; what < RCAccessControl::kSubjectCount; ++what)
    {
        if (what == RCAccessControl::SwitchSides)
        {
            continue;
        }
        EXPECT_EQ(read.getAccess(what), written.getAccess(what)) << what;
    }
    EXPECT_EQ(read.GetSwitchSides(), klclientbase::AccessDenied);
    EXPECT_TRUE(read.GetFlag());
    // The flag comes from the persistent domain only.
    EXPECT_FALSE(ReadClientAccessControl(&settings, nullptr).GetFlag());
    EXPECT_EQ(ReadClientAccessControlType(nullptr), 0);
}

}  // namespace
}  // namespace klshared

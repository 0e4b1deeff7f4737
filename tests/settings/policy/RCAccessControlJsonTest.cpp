#include "settings/policy/RCAccessControlJson.h"

#include <gtest/gtest.h>

#include "core/text/TextConversion.h"

namespace klclientbase
{
namespace
{

TEST(RCAccessControlJsonTest, RejectedTextsLeaveTheProfileUnchanged)
{
    for (const wchar_t* text : {L"", L"{", L"[]", L"{\"AllowVPNConnections\": 2}",
                                L"{\"AccessType\": true}", L"{\"AccessType\": 1.5}"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text));
        RCAccessControl control(RCAccessControl::kCustomProfile);
        control.SetAccess(RCAccessControl::AllowVPN, AccessAfterConfirmation);
        EXPECT_FALSE(ReadRCAccessControlFromJson(text, control));
        EXPECT_EQ(control.GetProfile(), RCAccessControl::kCustomProfile);
        EXPECT_EQ(control.GetAllowVPN(), AccessAfterConfirmation);
    }
}

TEST(RCAccessControlJsonTest, CustomProfileKeepsItsValuesAndReadsRemoteInputAtStart)
{
    RCAccessControl control(RCAccessControl::kCustomProfile);
    control.SetAccess(RCAccessControl::PrintOnMyPrinters, AccessAfterConfirmation);
    ASSERT_TRUE(
        ReadRCAccessControlFromJson(LR"({"AccessType": 3, "DisableRemoteInput": 3})", control));
    EXPECT_EQ(control.GetProfile(), 3);
    EXPECT_EQ(control.getAccess(RCAccessControl::PrintOnMyPrinters), AccessAfterConfirmation);
    EXPECT_EQ(control.getAccess(RCAccessControl::AllowDisableRemoteInput), 0);
    EXPECT_TRUE(control.GetFlag());

    ASSERT_TRUE(
        ReadRCAccessControlFromJson(LR"({"AccessType": 3, "DisableRemoteInput": 2})", control));
    EXPECT_EQ(control.getAccess(RCAccessControl::AllowDisableRemoteInput), 2);
    EXPECT_FALSE(control.GetFlag());

    // Another profile starts afresh.
    ASSERT_TRUE(ReadRCAccessControlFromJson(LR"({"AccessType": 0})", control));
    EXPECT_EQ(control.getAccess(RCAccessControl::PrintOnMyPrinters), AccessAllowed);
    ASSERT_TRUE(ReadRCAccessControlFromJson(LR"({"AccessType": -4})", control));
    EXPECT_EQ(control.GetProfile(), RCAccessControl::kDenyAllProfile);
    EXPECT_EQ(control.getAccess(RCAccessControl::SwitchSides), AccessDenied);
}

}  // namespace
}  // namespace klclientbase

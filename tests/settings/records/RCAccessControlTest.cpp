#include "settings/records/RCAccessControl.h"

#include <gtest/gtest.h>

#include <array>

namespace klclientbase
{
namespace
{

using Values = std::array<int, RCAccessControl::kItemCount>;

Values ValuesOf(const RCAccessControl& control)
{
    return {control.GetFileTransfer(),
            control.GetRemoteControl(),
            control.GetAllowDisableRemoteInput(),
            control.GetSwitchSides(),
            control.GetControlRemoteKL(),
            control.GetAllowVPN(),
            control.GetAllowPartnerViewDesktop(),
            control.GetShareMyFiles(),
            control.GetShareFilesWithMe(),
            control.GetPrintOnMyPrinters(),
            control.GetPrintOnRemotePrinters()};
}

TEST(RCAccessControlTest, ProfilesStartWithTheirPresets)
{
    constexpr int A = AccessAllowed;
    constexpr int C = AccessAfterConfirmation;
    constexpr int D = AccessDenied;
    const Values allDenied{D, D, D, D, D, D, D, D, D, D, D};
    const std::pair<int, Values> cases[] = {
        {0, {A, A, A, A, A, A, A, A, A, A, A}},
        {1, {C, C, C, A, C, C, C, A, A, C, C}},
        {2, {D, D, D, D, D, D, C, D, D, D, D}},
        {4, {D, C, A, C, D, D, A, D, D, D, D}},
        {5, {A, D, D, D, D, D, D, D, D, D, D}},
        {6, {C, D, D, D, D, D, D, D, D, D, D}},
        {7, {D, D, D, D, D, A, D, D, D, D, D}},
        {8, {D, D, D, D, D, C, D, D, D, D, D}},
        {3, allDenied},
        {9, allDenied},
        {10, allDenied},
        {-1, allDenied},
    };
    for (const auto& [profile, values] : cases)
    {
        const RCAccessControl control(profile);
        EXPECT_EQ(control.GetProfile(), profile);
        EXPECT_EQ(ValuesOf(control), values) << "profile " << profile;
        EXPECT_FALSE(control.GetFlag()) << "profile " << profile;
        for (std::size_t index = 0; index < values.size(); ++index)
        {
            EXPECT_EQ(control.Get(static_cast<RCAccessItem>(index)), values[index]);
        }
    }
}

TEST(RCAccessControlTest, ValuesChangeOnlyInTheCustomProfile)
{
    RCAccessControl control(0);
    control.SetAllowVPN(AccessDenied);
    control.Set(RCAccessItem::SwitchSides, AccessDenied);
    control.SetFlag(true);
    EXPECT_EQ(control.GetAllowVPN(), AccessAllowed);
    EXPECT_EQ(control.GetSwitchSides(), AccessAllowed);
    EXPECT_TRUE(control.GetFlag());

    control.SetProfile(RCAccessControl::kCustomProfile);
    control.SetAllowVPN(AccessDenied);
    control.Set(RCAccessItem::SwitchSides, AccessAfterConfirmation);
    EXPECT_EQ(control.GetAllowVPN(), AccessDenied);
    EXPECT_EQ(control.Get(RCAccessItem::AllowVPN), AccessDenied);
    EXPECT_EQ(control.GetSwitchSides(), AccessAfterConfirmation);
    EXPECT_EQ(control.GetFileTransfer(), AccessAllowed);
}

}  // namespace
}  // namespace klclientbase

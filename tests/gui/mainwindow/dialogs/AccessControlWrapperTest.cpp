#include "gui/mainwindow/dialogs/AccessControlWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

using Record = klclientbase::RCAccessControl;

// A record that is not a wrapper.
class OtherAccessControl : public AccessControlWrapping
{
public:
    void PullAccessControls() override {}
    void PushAccessControls() override {}
    bool IsEqualToAccessControl(const AccessControlWrapping&) const override { return true; }
    bool IsCustom() const override { return false; }
    const std::vector<std::wstring>& KeysAffectingEnforced() const override { return m_keys; }

private:
    std::vector<std::wstring> m_keys;
};

class AccessWrapperTest : public ::testing::Test
{
protected:
    AccessWrapperTest()
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
    }
    ~AccessWrapperTest() override
    {
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    kltest::GuiSettingsFixture m_settings;
};

TEST_F(AccessWrapperTest, ANewWrapperAllowsEverythingAndOnlyCustomValuesChange)
{
    AccessControlWrapper wrapper(0);
    EXPECT_EQ(wrapper.GetAccessControlType(), 0u);
    for (const unsigned value :
         {wrapper.GetFileTransferAccess(), wrapper.GetRemoteControlAccess(),
          wrapper.GetDisableRemoteInputAccess(), wrapper.GetChangeDirectionAccess(),
          wrapper.GetControlRemoteKLAccess(), wrapper.GetAllowVPNAccess(),
          wrapper.GetAllowPartnerViewDesktopAccess(), wrapper.GetShareMyFilesAccess(),
          wrapper.GetShareFilesWithMeAccess()})
    {
        EXPECT_EQ(value, 0u);
    }
    EXPECT_EQ(wrapper.KeysAffectingEnforced(),
              std::vector<std::wstring>{L"AccessControl\\AC_Client_AccessControlType"});
    EXPECT_EQ(AccessControlWrapper(1).KeysAffectingEnforced(),
              std::vector<std::wstring>{L"AccessControl\\AC_Server_AccessControlType"});

    wrapper.SetFileTransferAccess(2);
    wrapper.SetDisableRemoteInputAtStart(true);
    EXPECT_EQ(wrapper.GetFileTransferAccess(), 0u) << "a preset keeps its values";
    EXPECT_TRUE(wrapper.IsDisableRemoteInputAtStart()) << "the flag changes in every profile";
    EXPECT_EQ(wrapper.GetFileTransferString(), L"Allowed");
    EXPECT_EQ(AccessControlWrapper::AccessValueString(3), L"Invalid access value");
    EXPECT_EQ(AccessControlWrapper::AccessValueString(0xFFFFFFFFu), L"Invalid access value");
}

TEST_F(AccessWrapperTest, SwitchingToCustomShowsTheStoredValuesAndElevenChangesNothing)
{
    m_settings.Set(L"AccessControl\\AC_Client_Custom_RemoteControlAccess", 1);
    AccessControlWrapper wrapper(0);
    std::vector<std::wstring> told;
    wrapper.AddObserver([&told](const std::wstring& key) { told.push_back(key); });
    wrapper.SetAccessControlType(2);
    EXPECT_EQ(wrapper.GetRemoteControlAccess(), 2u);
    wrapper.SetAccessControlType(3);
    EXPECT_TRUE(wrapper.IsCustom());
    EXPECT_EQ(wrapper.GetRemoteControlAccess(), 1u)
        << "the stored custom value, not view-and-show's";
    EXPECT_EQ(wrapper.GetChangeDirectionAccess(), 2u);
    wrapper.SetRemoteControlAccess(2);
    EXPECT_EQ(wrapper.GetRemoteControlAccess(), 2u);
    const std::size_t before = told.size();
    wrapper.SetAccessControlType(11);
    EXPECT_EQ(wrapper.GetAccessControlType(), 3u);
    EXPECT_EQ(told.size(), before) << "nothing changed, nothing is told";
    EXPECT_EQ(told.front(), L"accessControl");
    EXPECT_EQ(AccessControlWrapper::KeyPathsForValuesAffectingValueForKey(L"remoteControlAccess"),
              std::set<std::wstring>{L"accessControl"});
    EXPECT_EQ(AccessControlWrapper::KeyPathsForValuesAffectingValueForKey(L"custom"),
              std::set<std::wstring>{L"accessControlType"});
    EXPECT_TRUE(AccessControlWrapper::KeyPathsForValuesAffectingValueForKey(L"remoteControlString")
                    .empty());
}

TEST_F(AccessWrapperTest, CopiesAreIndependentAndEqualityIgnoresTheProfile)
{
    AccessControlWrapper custom(0);
    custom.SetAccessControlType(3);
    custom.SetChangeDirectionAccess(0);
    // Custom with every value Allowed but switch sides equals full access
    // once switch sides is Allowed too.
    AccessControlWrapper full(0);
    EXPECT_TRUE(custom.IsEqualToAccessControl(full));
    AccessControlWrapper copy(custom);
    copy.SetRemoteControlAccess(2);
    EXPECT_EQ(custom.GetRemoteControlAccess(), 0u);
    EXPECT_FALSE(copy.IsEqualToAccessControl(custom));
    EXPECT_FALSE(custom.IsEqualToAccessControl(OtherAccessControl()));
    const std::wstring description = copy.Description();
    EXPECT_NE(description.find(L"\ntype: Custom settings"), std::wstring::npos);
    EXPECT_NE(description.find(L"\nremoteControlString: Denied"), std::wstring::npos);
}

TEST_F(AccessWrapperTest, PushStoresTheRecordAndWhetherConnectionsAreAccepted)
{
    const struct
    {
        unsigned fileTransfer;
        unsigned viewDesktop;
        unsigned vpn;
        bool accepts;
    } cases[] = {{2, 2, 2, false}, {1, 2, 2, true}, {2, 0, 2, true}, {2, 2, 1, true}};
    for (const auto& c : cases)
    {
        AccessControlWrapper wrapper(1);
        wrapper.SetAccessControlType(3);
        wrapper.SetFileTransferAccess(c.fileTransfer);
        wrapper.SetAllowPartnerViewDesktopAccess(c.viewDesktop);
        wrapper.SetAllowVPNAccess(c.vpn);
        wrapper.SetRemoteControlAccess(1);
        wrapper.PushAccessControls();
        EXPECT_EQ(::KLUserDefaults::GetKLUserDefaults()->BoolForKey(L"Security_AcceptIncoming"),
                  c.accepts);
        EXPECT_EQ(m_settings.Settings().GetBool(L"Security_AcceptIncoming"), c.accepts);
        AccessControlWrapper loaded(1);
        loaded.PullAccessControls();
        EXPECT_EQ(loaded.GetAccessControlType(), 3u);
        EXPECT_EQ(loaded.GetRemoteControlAccess(), 1u);
        EXPECT_EQ(loaded.GetFileTransferAccess(), c.fileTransfer);
    }
}

TEST_F(AccessWrapperTest, AWrapperOfAnotherKindDeniesEverythingAndStoresNothing)
{
    AccessControlWrapper other(2);
    EXPECT_TRUE(other.KeysAffectingEnforced().empty());
    other.PullAccessControls();
    EXPECT_EQ(other.GetAccessControlType(), 10u);
    EXPECT_EQ(other.GetRemoteControlAccess(), 2u);
    m_settings.Set(L"AccessControl\\AC_Client_AccessControlType", 1);
    m_settings.Set(L"Security_AcceptIncoming", true);
    other.PushAccessControls();
    EXPECT_EQ(m_settings.Settings().GetInt(L"AccessControl\\AC_Client_AccessControlType"), 1);
    EXPECT_TRUE(m_settings.Settings().GetBool(L"Security_AcceptIncoming"));
    other.SetAccessControlType(3);
    EXPECT_EQ(other.GetAccessControlType(), 0u);
    EXPECT_EQ(other.GetRemoteControlAccess(), 0u);
}

TEST_F(AccessWrapperTest, TheConnectionModeChecksFollowTheOutgoingSettings)
{
    m_settings.Set(L"AccessControl\\AC_AllowOutgoingConnections", false);
    EXPECT_FALSE(AccessControlWrapper::IsRemoteControlConnectionModeAllowed());
    EXPECT_FALSE(AccessControlWrapper::IsFileTransferConnectionModeAllowed());
    m_settings.Set(L"AccessControl\\AC_AllowOutgoingConnections", true);
    EXPECT_TRUE(AccessControlWrapper::IsRemoteControlConnectionModeAllowed());
    EXPECT_TRUE(AccessControlWrapper::IsFileTransferConnectionModeAllowed());
}

}  // namespace
}  // namespace klgui

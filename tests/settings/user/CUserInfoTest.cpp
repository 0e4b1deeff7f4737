#include "settings/user/CUserInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{

class OwnNamesTest : public ::testing::Test
{
protected:
    OwnNamesTest() { SetUserSettings(m_settings); }
    ~OwnNamesTest() override { SetUserSettings(nullptr); }

    void Set(const wchar_t* key, const klhelper::PropertyValue& value)
    {
        m_settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings =
        std::make_shared<kltest::TestUserSettings>();
};

TEST_F(OwnNamesTest, TheDisplayNameFollowsTheAccountWhileSignedInElseTheUsername)
{
    const struct
    {
        bool signedIn;
        const wchar_t* displayName;
        const wchar_t* loginName;
        const wchar_t* username;
        const wchar_t* shown;
    } cases[] = {
        {true, L"Ann Lee", L"ann@example.org", L"ann", L"Ann Lee"},
        {true, L"", L"ann@example.org", L"ann", L"ann@example.org"},
        {true, L"", L"", L"ann", L"ann"},
        {false, L"Ann Lee", L"ann@example.org", L"ann", L"ann"},
        {false, L"Ann Lee", L"ann@example.org", L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.displayName)) + " " +
                     testing::PrintToString(c.signedIn));
        Set(UserSettingsKeys::BuddyLoginState, c.signedIn);
        Set(UserSettingsKeys::BuddyDisplayName, std::wstring(c.displayName));
        Set(UserSettingsKeys::BuddyLoginName, std::wstring(c.loginName));
        Set(UserSettingsKeys::Username, std::wstring(c.username));
        EXPECT_EQ(GetOwnDisplayName(), c.shown);
    }
}

TEST_F(OwnNamesTest, TheMeetingNameSettingComesUnchangedAndNothingWithoutSettings)
{
    Set(UserSettingsKeys::Meeting_UserName, std::wstring(L"."));
    EXPECT_EQ(GetMeetingUserNameSetting(), L".");
    SetUserSettings(nullptr);
    EXPECT_EQ(GetMeetingUserNameSetting(), L"");
    EXPECT_EQ(GetOwnDisplayName(), L"");
    // The current user is the one the process runs as.
    const auto user = CreateCurrentUserInfo();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->GetUserName().empty());
}

}  // namespace
}  // namespace klshared

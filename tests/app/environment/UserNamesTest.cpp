#include "app/environment/UserNames.h"

#include <gtest/gtest.h>

#include "settings/user/CUserInfo.h"

namespace
{

class FixedUser : public klshared::CUserInfo
{
public:
    FixedUser(std::wstring login, std::wstring full)
        : m_login(std::move(login)), m_full(std::move(full))
    {
    }
    std::wstring GetUserName() override { return m_login; }
    std::wstring GetFullUserName() override { return m_full; }

private:
    std::wstring m_login;
    std::wstring m_full;
};

TEST(UserNamesTest, AUsableNameHasTwoCharactersAndOneThatIsNoPunctuationOrSpace)
{
    const struct
    {
        const wchar_t* name;
        bool usable;
    } cases[] = {
        {L"", false},
        {L"A", false},
        {L"-", false},
        {L"Al", true},
        {L"System Administrator", false},
        {L"System administrator", true},
        {L" .,-!\t", false},
        {L"\n\r", false},
        {L"  x ", true},
        {L"J\u00f6rg", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(c.usable, klshared::IsUsableUserName(c.name));
    }
}

TEST(UserNamesTest, TheMeetingNameFallsBackToTheUsernameThenTheFullThenTheLoginName)
{
    const struct
    {
        const wchar_t* meetingUserName;
        const wchar_t* username;
        const wchar_t* fullName;
        const wchar_t* expected;
    } cases[] = {
        {L"Ann", L"Bob", L"Carl Dee", L"Ann"},
        // The setting itself is taken as it is, even when it is not usable.
        {L".", L"Bob", L"Carl Dee", L"."},
        {L"", L"Bob", L"Carl Dee", L"Bob"},
        {L"System Administrator", L"Bob", L"Carl Dee", L"Bob"},
        {L"System Administrator", L"-", L"Carl Dee", L"Carl Dee"},
        {L"", L"", L"C", L"carl"},
        {L"", L"System Administrator", L"System Administrator", L"carl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.meetingUserName)) + " " +
                     testing::PrintToString(std::wstring(c.username)) + " " +
                     testing::PrintToString(std::wstring(c.fullName)));
        FixedUser user(L"carl", c.fullName);
        EXPECT_EQ(c.expected,
                  klshared::GetDefaultMeetingUserName(c.meetingUserName, c.username, user));
    }
    // The login name is the last word, usable or not.
    FixedUser loginOnly(L"x", L"");
    EXPECT_EQ(L"x", klshared::GetDefaultMeetingUserName(L"", L"", loginOnly));
}

}  // namespace

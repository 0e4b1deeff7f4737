#include "app/environment/UserNames.h"

#include <gtest/gtest.h>

#include "platform/user/UserInfo.h"

namespace
{

class FixedUser : public klplatform::UserInfo
{
public:
    FixedUser(std::string login, std::string full)
        : m_login(std::move(login)), m_full(std::move(full))
    {
    }
    unsigned RealUserId() const override { return 501; }
    std::string UserName() const override { return m_login; }
    std::string FullUserName() const override { return m_full; }
    std::string HomeDirectory() const override { return "/home/" + m_login; }
    bool NameOfUser(unsigned, std::string& name) const override
    {
        name = m_login;
        return true;
    }

private:
    std::string m_login;
    std::string m_full;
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
        const char* fullName;
        const wchar_t* expected;
    } cases[] = {
        {L"Ann", L"Bob", "Carl Dee", L"Ann"},
        // The setting itself is taken as it is, even when it is not usable.
        {L".", L"Bob", "Carl Dee", L"."},
        {L"", L"Bob", "Carl Dee", L"Bob"},
        {L"System Administrator", L"Bob", "Carl Dee", L"Bob"},
        {L"System Administrator", L"-", "Carl Dee", L"Carl Dee"},
        {L"", L"", "C", L"carl"},
        {L"", L"System Administrator", "System Administrator", L"carl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.meetingUserName)) + " " +
                     testing::PrintToString(std::wstring(c.username)) + " " + c.fullName);
        EXPECT_EQ(c.expected, klshared::GetDefaultMeetingUserName(c.meetingUserName, c.username,
                                                                  FixedUser("carl", c.fullName)));
    }
    // The login name is the last word, usable or not.
    EXPECT_EQ(L"x", klshared::GetDefaultMeetingUserName(L"", L"", FixedUser("x", "")));
}

}  // namespace

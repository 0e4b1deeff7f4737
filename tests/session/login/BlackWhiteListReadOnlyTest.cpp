#include "session/login/BlackWhiteListReadOnly.h"

#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{
using Texts = std::vector<std::wstring>;
using Numbers = std::vector<int>;

class BlackWhiteListReadOnlyTest : public ::testing::Test
{
public:
    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::LoginClientSettings> m_settings =
        std::make_shared<kltest::LoginClientSettings>();
    BlackWhiteListReadOnly m_lists{m_settings};
};

TEST_F(BlackWhiteListReadOnlyTest, TheActiveListDecidesByTheFirstCompleteEntry)
{
    struct Case
    {
        const char* name;
        bool whitelist;
        std::uint32_t mode;
        std::uint32_t partnerID;
        std::uint32_t accountID;
        std::uint32_t companyID;
        bool allowed;
    };
    // Both lists hold partner 123456789, account 77 ("Bo") and company 500
    // ("Acme"); account 88 has no name and never matches.
    for (const wchar_t* list : {L"Whitelist", L"Blacklist"})
    {
        const std::wstring prefix = list;
        m_settings->Set(prefix, Texts{L"123456789"});
        m_settings->Set(prefix + L"Buddy", Texts{L"Bo", L""});
        m_settings->Set(prefix + L"BuddyAccountID", Numbers{77, 88});
        m_settings->Set(prefix + L"Company", Texts{L"Acme"});
        m_settings->Set(prefix + L"CompanyID", Numbers{500});
    }
    const std::vector<Case> cases = {
        {"white: listed ID", true, 1, 123456789, 0, 0, true},
        {"white: other ID", true, 1, 222, 0, 0, false},
        {"white: listed account", true, 1, 222, 77, 0, true},
        {"white: account without name", true, 1, 222, 88, 0, false},
        {"white: listed company", true, 1, 222, 0, 500, true},
        {"white: meeting, lists not for meetings", true, 9, 222, 0, 0, true},
        {"black: listed ID", false, 1, 123456789, 0, 0, false},
        {"black: other ID", false, 1, 222, 0, 0, true},
        {"black: listed account", false, 1, 222, 77, 0, false},
        {"black: account without name", false, 1, 222, 88, 0, true},
        {"black: listed company", false, 1, 222, 0, 500, false},
        {"black: meeting, lists not for meetings", false, 9, 123456789, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings->Set(L"UseWhitelist", c.whitelist);
        EXPECT_EQ(m_lists.IsBlacklistActive(), !c.whitelist);
        EXPECT_EQ(m_lists.IsAllowed(c.mode, c.partnerID, c.accountID, L"P", c.companyID),
                  c.allowed);
    }
    // Applied to meetings, a meeting is checked like any other connection.
    m_settings->Set(L"Apply_Blacklist_Or_Whitelist_On_Meeting", true);
    m_settings->Set(L"UseWhitelist", true);
    EXPECT_FALSE(m_lists.IsAllowed(9, 222, 0, L"P", 0));
    EXPECT_TRUE(m_lists.IsAllowed(9, 123456789, 0, L"P", 0));
}

TEST_F(BlackWhiteListReadOnlyTest, UnreadableIDsAndMisalignedListsAreLeftOut)
{
    kltest::LogFileCapture log;
    m_settings->Set(L"Whitelist", Texts{L"12a4", L"99999999999", L"42"});
    m_settings->Set(L"WhitelistBuddy", Texts{L"Bo", L"Cy"});
    m_settings->Set(L"WhitelistBuddyAccountID", Numbers{1, 2, 3});
    m_settings->Set(L"WhitelistCompany", Texts{L"Acme"});
    m_settings->Set(L"WhitelistCompanyID", Numbers{500});
    const std::vector<BlackWhiteListEntry> entries = m_lists.LoadEntries(true);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, BlackWhiteListEntry::KindID);
    EXPECT_EQ(entries[0].id, 42u);
    EXPECT_EQ(entries[1].kind, BlackWhiteListEntry::KindCompany);
    EXPECT_EQ(entries[1].companyName, L"Acme");
    const std::string text = log.Text();
    EXPECT_NE(text.find("KLID entry could not be converted into number."), std::string::npos);
    EXPECT_NE(text.find("AccountID vector unequal size with buddy vector."), std::string::npos);
    EXPECT_TRUE(m_lists.LoadEntries(false).empty());
}

TEST_F(BlackWhiteListReadOnlyTest, AccountEntriesAreThoseOfTheActiveList)
{
    EXPECT_FALSE(m_lists.HasAccountEntries());
    m_settings->Set(L"BlacklistCompanyID", Numbers{500});
    EXPECT_TRUE(m_lists.HasAccountEntries());
    m_settings->Set(L"UseWhitelist", true);
    EXPECT_FALSE(m_lists.HasAccountEntries());
    m_settings->Set(L"WhitelistBuddyAccountID", Numbers{7});
    EXPECT_TRUE(m_lists.HasAccountEntries());
}

}  // namespace
}  // namespace klshared

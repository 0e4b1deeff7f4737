// The contact tree root's account: properties with their change request,
// company rights, sign-in and sign-out, expand states sent before the
// sign-out, and the computers marked as connected.

#include <gtest/gtest.h>

#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/gui/contacts/ContactRootRecords.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using kltest::ComputerOf;
using kltest::GroupOf;

class CBListRootAccountTest : public ::testing::Test
{
protected:
    CBListRootAccountTest()
    {
        m_root->SetChangeAccountSender(
            [this](const CBListRoot::AccountChange& change)
            {
                m_changes.push_back(change);
                return 31u;
            });
    }

    std::wstring BuddyDisplayNameSetting()
    {
        return m_settings.Settings().GetString(L"BuddyDisplayName");
    }

    static klbuddytypes::tAccountProperties Anna()
    {
        klbuddytypes::tAccountProperties properties;
        properties.accountID = 4242;
        properties.sessionID = 77;
        properties.displayName = L"Anna";
        properties.eMail = L"anna@example.org";
        properties.loginName = L"anna.login";
        properties.blackList = {L"a", L"c", L"d"};
        properties.pictureBaseURL = "https://pictures.example/anna";
        return properties;
    }

    static void Answer(std::uint8_t requestType, std::uint32_t errorCode)
    {
        klbuddytypes::BuddyResponse response;
        response.requestType = requestType;
        response.errorCode = errorCode;
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, response);
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::LogFileCapture m_log;
    std::shared_ptr<CBListRoot> m_root = CBListRoot::Create(nullptr);
    std::vector<CBListRoot::AccountChange> m_changes;
};

TEST_F(CBListRootAccountTest, PropertiesWithoutNotifyAreStoredAndNameTheAccount)
{
    auto properties = Anna();
    properties.companyID = 9;
    properties.encryptionMode = 1;
    EXPECT_EQ(m_root->SetAccountProperties(properties), 0u);
    EXPECT_EQ(m_root->GetAccountID(), 4242u);
    EXPECT_EQ(m_root->GetCompanyID(), 9u);
    EXPECT_EQ(m_root->GetPictureBaseURL(), "https://pictures.example/anna");
    EXPECT_EQ(m_root->GetAccountProperties().encryptionMode, 1u);
    EXPECT_EQ(m_root->GetAccountProperties().options, properties.options);
    EXPECT_EQ(BuddyDisplayNameSetting(), L"Anna");

    properties.displayName.clear();
    m_root->SetAccountProperties(properties, false);
    EXPECT_EQ(BuddyDisplayNameSetting(), L"anna.login");
    EXPECT_TRUE(m_changes.empty());
}

TEST_F(CBListRootAccountTest, CompanyRightsCountOnlyForACompanyAccount)
{
    struct Case
    {
        std::uint32_t company;
        std::uint32_t rights;
        std::uint32_t mask;
        bool granted;
    };
    const Case cases[] = {
        {0, 0, 256, true},   {7, 0, 256, false},   {7, 256, 256, true},
        {7, 768, 512, true}, {7, 256, 768, false}, {7, 0xffff, 0, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.company) + "/" + std::to_string(test.rights) + "/" +
                     std::to_string(test.mask));
        auto properties = Anna();
        properties.companyID = test.company;
        properties.companyRights = test.rights;
        m_root->SetAccountProperties(properties);
        EXPECT_EQ(m_root->HasCompanyRight(test.mask), test.granted);
    }
}

TEST_F(CBListRootAccountTest, AChangeSendsOnlyItsChangedPartsAndIsStoredOnceAccepted)
{
    m_root->SetAccountProperties(Anna());

    // The same values: nothing to send.
    EXPECT_EQ(m_root->SetAccountProperties(Anna(), true), 0u);
    EXPECT_EQ(m_root->SetAccountProperties(m_root->GetAccountProperties(), true), 0u);
    EXPECT_TRUE(m_changes.empty());

    auto changed = Anna();
    changed.displayName = L"Anna B.";
    changed.blackList = {L"b", L"c"};
    changed.sessionID = 78;  // not a part of the change
    EXPECT_EQ(m_root->SetAccountProperties(changed, true), 31u);
    ASSERT_EQ(m_changes.size(), 1u);
    const auto& change = m_changes[0];
    EXPECT_EQ(change.displayName, std::optional<std::wstring>(L"Anna B."));
    EXPECT_FALSE(change.eMail);
    EXPECT_FALSE(change.options);
    EXPECT_EQ(change.addedBlocked, std::vector<std::wstring>{L"b"});
    EXPECT_EQ(change.removedBlocked, (std::vector<std::wstring>{L"a", L"d"}));
    EXPECT_FALSE(change.pictureBaseURL);
    // Not stored before the server accepted it.
    EXPECT_EQ(m_root->GetAccountProperties().displayName, L"Anna");

    // Other answers pass by; a refusal keeps the stored values and ends
    // the wait, so that a later success of another request changes nothing.
    Answer(15, 0);
    EXPECT_EQ(m_root->GetAccountProperties().displayName, L"Anna");
    Answer(16, 3);
    EXPECT_EQ(m_root->GetAccountProperties().displayName, L"Anna");
    Answer(16, 0);
    EXPECT_EQ(m_root->GetAccountProperties().displayName, L"Anna");
    EXPECT_EQ(BuddyDisplayNameSetting(), L"Anna");

    // Accepted: stored as sent, and the setting takes the new shown name
    // without falling back to the login.
    changed.displayName.clear();
    changed.options->SetOptions(0x01, true);
    EXPECT_EQ(m_root->SetAccountProperties(changed, true), 31u);
    ASSERT_EQ(m_changes.size(), 2u);
    EXPECT_EQ(m_changes[1].options, changed.options);
    Answer(16, 0);
    const auto stored = m_root->GetAccountProperties();
    EXPECT_EQ(stored.displayName, L"");
    EXPECT_EQ(stored.sessionID, 78u);
    EXPECT_EQ(stored.blackList, (std::vector<std::wstring>{L"b", L"c"}));
    EXPECT_EQ(BuddyDisplayNameSetting(), L"");
}

TEST_F(CBListRootAccountTest, WithoutASenderAChangeIsNotSentAndSaysSo)
{
    m_root->SetChangeAccountSender(nullptr);
    m_root->SetAccountProperties(Anna());
    auto changed = Anna();
    changed.eMail = L"new@example.org";
    EXPECT_EQ(m_root->SetAccountProperties(changed, true), 0u);
    EXPECT_TRUE(m_log.Contains("no sender of account changes"));
    Answer(16, 0);
    EXPECT_EQ(m_root->GetAccountProperties().eMail, L"anna@example.org");
}

TEST_F(CBListRootAccountTest, SignInNeedsAnAccountAndSignOutForgetsEverything)
{
    // Without an account or session nothing happens.
    m_root->OnAccountLoggedIn(nullptr, nullptr, nullptr, L"");
    EXPECT_FALSE(IsBuddyListLoggedIn());
    EXPECT_FALSE(m_root->GetLegacyAccount());

    m_root->SetAccountProperties(Anna());
    SetBuddyListLoggedIn(true);
    ASSERT_TRUE(m_root->AddGroup(GroupOf(1)));
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(11, 1, 5002)));
    CBuddyClientReceive::RegisterPendingRequest(901, 7, false, 0, {});
    ASSERT_EQ(CBuddyClientReceive::PendingRequestCount(), 1u);
    auto changed = Anna();
    changed.eMail = L"new@example.org";
    ASSERT_EQ(m_root->SetAccountProperties(changed, true), 31u);

    m_root->OnAccountLoggedOut();
    EXPECT_EQ(m_root->GetChildCount(), 0u);
    EXPECT_FALSE(m_root->GetItem(11));
    EXPECT_EQ(CBuddyClientReceive::PendingRequestCount(), 0u);
    EXPECT_EQ(m_root->GetAccountID(), 0u);
    EXPECT_FALSE(m_root->GetEncryption());
    EXPECT_FALSE(m_root->IsAccountUpgradeRunning());
    EXPECT_FALSE(IsBuddyListLoggedIn());
    // The change of the account that left is not taken over any more.
    Answer(16, 0);
    EXPECT_EQ(m_root->GetAccountProperties().eMail, L"");
}

TEST_F(CBListRootAccountTest, BeforeTheSignOutTheChangedExpandStatesAreSent)
{
    std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> sent;
    m_root->OnBeforeLogout();
    EXPECT_TRUE(m_log.Contains("no sender of expand states"));

    m_root->SetExpandedGroupsSender(
        [&sent](const std::vector<std::uint32_t>& expanded,
                const std::vector<std::uint32_t>& collapsed)
        {
            sent.emplace_back(expanded, collapsed);
            return 5u;
        });
    ASSERT_TRUE(m_root->AddGroup(GroupOf(1)));
    ASSERT_TRUE(m_root->AddGroup(GroupOf(2)));
    ASSERT_TRUE(m_root->AddGroup(GroupOf(3)));
    m_root->GetGroup(1)->SetExpandState(2);
    m_root->GetGroup(1)->SetExpanded(true);
    m_root->GetGroup(2)->SetExpandState(1);
    m_root->GetGroup(3)->SetExpandState(1);
    m_root->GetGroup(3)->SetExpanded(false);
    m_root->OnBeforeLogout();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, std::vector<std::uint32_t>{1});
    EXPECT_EQ(sent[0].second, std::vector<std::uint32_t>{3});
}

TEST_F(CBListRootAccountTest, ComputersOfTheHistoryOrOfThisMachineAreMarkedAndReported)
{
    m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(5002));
    // The process-wide history goes before this test's settings, also when
    // an assertion ends the test early.
    struct ReleaseHistory
    {
        ~ReleaseHistory() { CConnectionHistoryManager::Release(); }
    } releaseHistory;
    const auto history = CConnectionHistoryManager::GetInstance();
    history->Clear();
    history->AddConnection(5004, 0, 0, 0, L"partner", L"", L"");
    std::vector<std::uint32_t> reported;
    m_root->SetHadConnectionSender(
        [&reported](std::uint32_t entry)
        {
            reported.push_back(entry);
            return 1u;
        });
    ASSERT_TRUE(m_root->AddGroup(GroupOf(1)));
    ASSERT_TRUE(m_root->AddGroup(GroupOf(2)));
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(11, 1, 5002)));  // this machine
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(12, 1, 5005)));  // never connected
    auto known = ComputerOf(21, 2, 5004);
    ASSERT_TRUE(m_root->AddBuddy(known));  // in the history
    auto marked = ComputerOf(22, 2, 5004);
    ASSERT_TRUE(m_root->AddBuddy(marked));
    m_root->GetComputer(22)->SetHadConnection(true);  // known already

    m_root->MarkConnectedComputers();
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{11, 21}));
    EXPECT_TRUE(m_root->GetComputer(11)->HadConnection());
    EXPECT_FALSE(m_root->GetComputer(12)->HadConnection());
    EXPECT_TRUE(m_root->GetComputer(21)->HadConnection());

    // Marked once: a second walk has nothing to tell.
    m_root->MarkConnectedComputers();
    EXPECT_EQ(reported.size(), 2u);
    history->Clear();
}

}  // namespace
}  // namespace klgui

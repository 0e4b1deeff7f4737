/*
 * Drives CProcessBuddyCPH from the outside, by changing settings and raising contact-list events,
 * and checks the requests that reach a fake server and the two chat notifications it posts.
 * Request 56 signs in once the user is logged in and a machine ID is known, 58 announces a new
 * display name, and 5 is sent by Stop. The ids in the server's answer are kept and reused in the
 * later requests until the user goes offline. TakeSent pumps the server before it reads, so the
 * tests call it wherever the answer must have arrived before the next step.
 */
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/edition/CProcessBuddyCPH.h"

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/QueueExecutor.h"

namespace
{

using klgui::CBuddyClientReceive;
using klgui::CProcessBuddyCPH;

constexpr std::uint32_t kPartnerAccount = 880011;

class CProcessBuddyCPHTest : public ::testing::Test
{
protected:
    // Main-thread call and main window are put in place before any setting is written. The
    // settings then give each test the same start: logged out and with machine ID 0, so that Start
    // alone has no reason to sign in.
    CProcessBuddyCPHTest()
    {
        SetMainThreadCall(m_main.call);
        klgui::CMainWindow::Options options;
        // The window works with the fixture's own queue and a manual timer source instead of real
        // ones.
        options.state.executor = m_queue.Executor();
        options.state.timers = std::make_shared<kltest::ManualTimerSource>();
        m_mainWindow = klgui::CMainWindow::Create(options);
        SetMainWindow(m_mainWindow);
        m_settings.Set(L"CM_PartnerAccountID", static_cast<int>(kPartnerAccount));
        m_settings.Set(L"CM_PartnerGroupName", std::wstring(L"Customers"));
        m_settings.Set(L"CPH_DisplayName", std::wstring());
        m_settings.Set(L"CPH_ChatInitAllowed", true);
        m_settings.Set(L"Is_Logged_In", false);
        m_settings.Set(L"ClientIdOfSession", 0);
        auto& center = klgui::NotificationCenter::DefaultCenter();
        for (const char* name : {CProcessBuddyCPH::kEnableChatNotification,
                                 CProcessBuddyCPH::kDisableChatNotification})
        {
            m_observers.push_back(center.AddObserver(name, [this](const klgui::Notification& posted)
                                                     { m_posted.push_back(posted.name); }));
        }
    }
    ~CProcessBuddyCPHTest() override
    {
        // Stop comes first, while the window, the main-thread call and the fake server it may use
        // still exist. Tests that already called Stop run it a second time here.
        CProcessBuddyCPH::Stop();
        // The global pointer is cleared before the window shuts down, so nothing finds a window
        // that is closing.
        SetMainWindow(nullptr);
        m_mainWindow->Shutdown();
        for (const auto id : m_observers)
        {
            klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
        // Cleared last in the body because the call belongs to m_main, which is destroyed soon
        // after.
        SetMainThreadCall(nullptr);
    }

    // The types of the requests the service got since the last call.
    std::vector<int> TakeSent()
    {
        m_server.Pump();
        const auto types = m_server.RequestTypes();
        // Cuts off what earlier calls returned. After a sign-in the server holds {56} and
        // m_reported is 1; a rename makes it {56, 58}, and this call returns {58}. LastRequest is
        // not affected and still finds older requests.
        const std::vector<int> sent(types.begin() + static_cast<long>(m_reported), types.end());
        m_reported = types.size();
        return sent;
    }
    // A partner's machine signs in or goes, as the contact list tells it.
    static void Presence(CBuddyClientReceive::eCmd event, std::uint32_t partner)
    {
        // The two directions carry different payloads: a full record for signing in, three bare
        // numbers for going. Both derive the ids in the same way, so partner 7 is client 1000007
        // on machine 5007 in either event and the removal matches the addition.
        if (event == CBuddyClientReceive::BC_ADD_MACHINE)
        {
            klbuddytypes::MachineRecord machine;
            machine.entryID = partner;
            machine.clientID = 1000000 + partner;
            machine.machineID = 5000 + partner;
            CBuddyClientReceive::RaiseEvent(event, machine);
            return;
        }
        const klbuddytypes::ThreeValues gone{partner, 1000000 + partner, 5000 + partner};
        CBuddyClientReceive::RaiseEvent(event, gone);
    }

    // Members are destroyed in reverse order, so the window's reference is released before the
    // queue it was given and before the main-thread loop.
    kltest::MainThreadTestLoop m_main;
    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    kltest::QueueExecutor m_queue;
    std::shared_ptr<klgui::CMainWindow> m_mainWindow;
    std::vector<klgui::NotificationCenter::ObserverId> m_observers;
    std::vector<std::string> m_posted;
    // Number of requests TakeSent has already handed out, which is where its next slice starts.
    std::size_t m_reported = 0;
};

TEST_F(CProcessBuddyCPHTest, TheSignInWaitsForTheMachineIdAndIsSentOnce)
{
    CProcessBuddyCPH::Start();
    // Being logged in is not enough while the machine ID is still 0, so no request may go out yet.
    m_settings.Set(L"Is_Logged_In", true);
    EXPECT_TRUE(TakeSent().empty());

    m_settings.Set(L"ClientIdOfSession", 123456789);
    // Writing the same ID again must not sign in twice; the next check expects a single 56 for
    // both writes.
    m_settings.Set(L"ClientIdOfSession", 123456789);
    EXPECT_EQ(std::vector<int>{56}, TakeSent());
    const klhelper::BCommand* login = m_server.LastRequest(56);
    ASSERT_NE(nullptr, login);
    EXPECT_EQ(kPartnerAccount, login->GetParamUInt(53).second);
    EXPECT_EQ(123456789u, login->GetParamUInt(16).second);
    // No display name: the machine ID in decimal.
    EXPECT_EQ(L"123456789", login->GetParamString(33).second);
    EXPECT_EQ(L"Customers", login->GetParamString(10).second);
    // A plain request: no account envelope.
    EXPECT_FALSE(login->HasParam(6));
    EXPECT_FALSE(login->HasParam(22));
}

TEST_F(CProcessBuddyCPHTest, TheAnswerIsKeptAndANewNameIsAnnouncedWithIt)
{
    // Both conditions hold before Start this time, so Start has to read the current settings and
    // not just wait for changes.
    m_settings.Set(L"ClientIdOfSession", 42);
    m_settings.Set(L"Is_Logged_In", true);
    CProcessBuddyCPH::Start();
    // The fake server answers 56 with account 4001, session 4002, entry 4003.
    EXPECT_EQ(std::vector<int>{56}, TakeSent());
    EXPECT_EQ(4001u, m_server.Root().GetAccountID());
    EXPECT_EQ(L"42", m_server.Root().GetAccountProperties().displayName);

    m_settings.Set(L"CPH_DisplayName", std::wstring(L"Front desk"));
    // With the sign-in answered, a changed name leads to 58 and not to another 56.
    EXPECT_EQ(std::vector<int>{58}, TakeSent());
    const klhelper::BCommand* notice = m_server.LastRequest(58);
    ASSERT_NE(nullptr, notice);
    EXPECT_EQ(4001u, notice->GetParamUInt(6).second);
    EXPECT_EQ(kPartnerAccount, notice->GetParamUInt(53).second);
    // The notice combines two ids from the answer: 4001 names this side's account and 4003 its
    // entry.
    EXPECT_EQ(4003u, notice->GetParamUInt(18).second);
    EXPECT_EQ(L"Front desk", notice->GetParamString(33).second);
    EXPECT_EQ(L"Front desk", m_server.Root().GetAccountProperties().displayName);

    m_settings.Set(L"CPH_DisplayName", std::wstring());
    // Called for its pumping alone; the returned list is not needed because LastRequest below
    // picks the newest 58.
    TakeSent();
    EXPECT_EQ(L"42", m_server.LastRequest(58)->GetParamString(33).second);

    // A second answer replaces the first one's ids.
    const klbuddytypes::ThreeValues again{5001, 5002, 5003};
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_TEMPORARY_PARTNER_ANSWER, again);
    CProcessBuddyCPH::Stop();
    EXPECT_EQ(std::vector<int>{5}, TakeSent());
    const klhelper::BCommand* end = m_server.LastRequest(5);
    ASSERT_NE(nullptr, end);
    // The ending request uses 5001 and 5002 from the later answer, not the 4001 and 4002 of the
    // first, while the machine ID still comes from the settings.
    EXPECT_EQ(5001u, end->GetParamUInt(6).second);
    EXPECT_EQ(5002u, end->GetParamUInt(22).second);
    EXPECT_EQ(42u, end->GetParamUInt(16).second);
}

// The chat with the partner account shows this side's new name; another
// chat of the same account keeps the name it had.
TEST_F(CProcessBuddyCPHTest, ANewNameReachesTheChatWithThePartnerAccountOnly)
{
    using klguibackend::ChatLogic::ChatManager;
    m_settings.Set(L"ClientIdOfSession", 42);
    m_settings.Set(L"Is_Logged_In", true);
    CProcessBuddyCPH::Start();
    // The answer must be in before the chats are built, since their own recipient is made with
    // account 4001.
    TakeSent();
    ASSERT_EQ(4001u, m_server.Root().GetAccountID());
    const auto manager = ChatManager::GetInstance();
    const auto own = ChatManager::MakeAccountRecipient(4001, L"42", L"");
    // Both chats share the same own recipient and differ in the other party alone, so that is what
    // decides which one is renamed.
    const std::uint32_t partnerChat =
        manager->AddChat({own, ChatManager::MakeAccountRecipient(kPartnerAccount, L"", L"")}, 0);
    manager->SetOwnRecipient(partnerChat, own);
    const std::uint32_t otherChat =
        manager->AddChat({own, ChatManager::MakeAccountRecipient(770077, L"", L"")}, 0);
    manager->SetOwnRecipient(otherChat, own);

    m_settings.Set(L"CPH_DisplayName", std::wstring(L"Front desk"));
    // There is no TakeSent before this check: the chat is updated as the setting changes, without
    // waiting for the server.
    EXPECT_EQ(L"Front desk", manager->GetOwnRecipient(partnerChat).name);
    // The lookup uses the recipient that still says "42" and finds the renamed one, so recipients
    // are matched by something other than their name.
    EXPECT_EQ(L"Front desk", manager->GetRecipients(partnerChat).find(own)->name);
    EXPECT_EQ(L"42", manager->GetOwnRecipient(otherChat).name);
    // Back to no name: the machine ID again.
    m_settings.Set(L"CPH_DisplayName", std::wstring());
    EXPECT_EQ(L"42", manager->GetOwnRecipient(partnerChat).name);
    // The chat manager is a shared instance, so chats left behind would show up in other tests.
    manager->RemoveChat(partnerChat);
    manager->RemoveChat(otherChat);
}

TEST_F(CProcessBuddyCPHTest, GoingOfflineForgetsTheSignInAndStopSendsZeroIds)
{
    m_settings.Set(L"ClientIdOfSession", 42);
    m_settings.Set(L"Is_Logged_In", true);
    CProcessBuddyCPH::Start();
    // Drains the sign-in, so the {5} expected after Stop also proves that going offline sent no
    // request of its own.
    TakeSent();
    klbuddytypes::GroupRecord partners;
    partners.groupID = 3;
    partners.name = L"Partner list";
    // Gives the list a child, so that the zero count after going offline shows it was emptied and
    // not merely empty from the start.
    m_server.Root().AddGroup(partners);
    m_settings.Set(L"Is_Logged_In", false);
    EXPECT_EQ(0u, m_server.Root().GetChildCount());
    CProcessBuddyCPH::Stop();
    EXPECT_EQ(std::vector<int>{5}, TakeSent());
    // Stop sends its request even when offline, but the ids of the earlier sign-in are gone and
    // zeros take their place.
    EXPECT_EQ(0u, m_server.LastRequest(5)->GetParamUInt(6).second);
    EXPECT_EQ(0u, m_server.LastRequest(5)->GetParamUInt(22).second);

    // Stopped: neither the settings nor the contact list reach it any more.
    m_settings.Set(L"Is_Logged_In", true);
    Presence(CBuddyClientReceive::BC_ADD_MACHINE, kPartnerAccount);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(m_posted.empty());
}

TEST_F(CProcessBuddyCPHTest, ThePartnersPresenceOpensAndClosesTheChatWhenAllowed)
{
    using Step = std::pair<CBuddyClientReceive::eCmd, std::uint32_t>;
    // One row per scenario: whether the chat may be opened, the presence events in order, and the
    // exact notifications they should cause.
    struct PresenceCase
    {
        const char* name;
        bool chatAllowed;
        std::vector<Step> steps;
        std::vector<std::string> posted;
    };
    const auto online = CBuddyClientReceive::BC_ADD_MACHINE;
    const auto offline = CBuddyClientReceive::BC_REMOVE_MACHINE;
    const std::string enable = CProcessBuddyCPH::kEnableChatNotification;
    const std::string disable = CProcessBuddyCPH::kDisableChatNotification;
    // The setting blocks the opening and not the closing, hence the lone disable in the second
    // row. In the third, 8 is still online when 7 goes, so that removal posts enable again and the
    // row ends with three. None of these entries is the configured partner account, so presence is
    // not filtered by it.
    const PresenceCase cases[] = {
        {"online then offline", true, {{online, 7}, {offline, 7}}, {enable, disable}},
        {"chat not allowed: only the closing", false, {{online, 7}, {offline, 7}}, {disable}},
        {"one of two goes offline: the pane stays open",
         true,
         {{online, 7}, {online, 8}, {offline, 7}},
         {enable, enable, enable}},
        {"an unknown entry going offline closes an empty list", true, {{offline, 9}}, {disable}},
    };
    // Started once for all rows, so the set of online partners carries over from row to row and
    // has to be emptied at the end of each.
    CProcessBuddyCPH::Start();
    for (const PresenceCase& presence : cases)
    {
        SCOPED_TRACE(presence.name);
        m_settings.Set(L"CPH_ChatInitAllowed", presence.chatAllowed);
        // Cleared after the setting is written, which drops both what the previous row's cleanup
        // posted and anything the setting change caused.
        m_posted.clear();
        for (const Step& step : presence.steps)
        {
            Presence(step.first, step.second);
        }
        EXPECT_EQ(presence.posted, m_posted);
        // Leave the online set empty for the next case.
        Presence(offline, 7);
        // Not every row has 8 online. Removing an absent entry changes nothing in the set, and
        // whatever it posts is dropped by the next clear.
        Presence(offline, 8);
    }
}

}  // namespace

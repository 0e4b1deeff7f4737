/*
 * Checks what the main window shows and posts as settings, network side commands and session
 * events change. The fixture supplies the settings, a controller whose labels are read back, a
 * work queue and timers that the test moves itself. Changes to settings show up in the labels
 * directly, whereas the effects of commands are read after the queue has been run. Notifications
 * are collected by a small recorder that observes the default center for as long as it lives.
 */
#include "gui/edition/mainwindow/CMainWindow.h"

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/wire/BCommand.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/gui/support/NetworkSideCommands.h"

namespace klgui
{
namespace
{

class CMainWindowTest : public ::testing::Test
{
protected:
    // Reads the label as the controller shows it, which can be a dash or a notice instead of the
    // stored password.
    std::wstring Password() const { return m_fixture.m_controller->GetPassword(); }
    std::wstring ID() const { return m_fixture.m_controller->GetID(); }

    kltest::MainWindowFixture m_fixture;
};

TEST_F(CMainWindowTest, ThePasswordLabelShowsTheSessionPasswordOnlyWhenReachable)
{
    // This text replaces the password when incoming connections are not accepted, even though the
    // first case is otherwise fully reachable.
    const std::wstring noIncoming = TranslateStringID(L"IDS_NO_INCOMING_CONNECTIONS");
    const struct
    {
        bool acceptIncoming;
        int strength;
        int id;
        // These four decide reachability. Normally an ID with a login is enough, even with network
        // false (third case), and direct LAN with a network does without both. With lanOnly set
        // only the network counts: the last case has ID, login and direct LAN, yet shows a dash
        // because the network is off.
        bool loggedIn, directLan, lanOnly, network;
        std::wstring shown;
    } cases[] = {
        {false, 0, 123456789, true, false, false, true, noIncoming},
        {true, 3, 123456789, true, false, false, true, L"-"},
        {true, 0, 123456789, true, false, false, false, L"secret"},
        {true, 0, 123456789, false, false, false, true, L"-"},
        // Reachable in the LAN without ID or login.
        {true, 0, 0, false, true, false, true, L"secret"},
        {true, 0, 0, false, true, false, false, L"-"},
        // LAN only: only the network counts.
        {true, 0, 0, false, false, true, true, L"secret"},
        {true, 0, 123456789, true, true, true, false, L"-"},
    };
    // The password stays the same through all cases, so any change of the label comes from the
    // other settings.
    m_fixture.Set(L"SessionPasswordText", L"secret");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.acceptIncoming << " " << c.strength << " " << c.id
                                        << c.loggedIn << c.directLan << c.lanOnly << c.network);
        // Each case writes all seven settings, because they persist from one round to the next and
        // a value left over would change the result.
        m_fixture.Set(L"Security_AcceptIncoming", c.acceptIncoming);
        m_fixture.Set(L"Security_PasswordStrength", c.strength);
        m_fixture.Set(L"ClientIdOfSession", c.id);
        m_fixture.Set(L"Is_Logged_In", c.loggedIn);
        m_fixture.Set(L"General_DirectLAN", c.directLan);
        m_fixture.Set(L"LanOnly", c.lanOnly);
        m_fixture.Set(L"NetworkAvail", c.network);
        // No update is requested here: the label has to follow the settings by itself.
        EXPECT_EQ(Password(), c.shown);
    }
}

TEST_F(CMainWindowTest, TheIDLabelFollowsItsState)
{
    m_fixture.Set(L"ClientIdOfSession", 123456789);
    const struct
    {
        // Picks what the label shows: 0 nothing, 1 the ID in groups of three digits, 2 the LAN
        // addresses. The addresses need both the network and direct LAN; if either is off, the
        // label is a dash.
        int label;
        bool network, directLan, customServer;
        std::wstring shown;
    } cases[] = {
        {0, true, true, false, L"-"},
        {1, true, false, false, L"123 456 789"},
        {1, true, false, true, L"123 456 789@gw"},
        {2, false, true, false, L"-"},
        {2, true, false, false, L"-"},
        {2, true, true, false, L"192.168.1.5; 10.0.0.7"},
    };
    // The gateway name is set for every case but may only show up, as "@gw" after the ID, where
    // customServer is true.
    m_fixture.Set(L"Gatewayname", L"gw");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.label << c.network << c.directLan << c.customServer);
        // These three are written before the label content, since a change to them can make the
        // state object write a label content of its own, which the direct write then replaces.
        m_fixture.Set(L"NetworkAvail", c.network);
        m_fixture.Set(L"General_DirectLAN", c.directLan);
        m_fixture.Set(L"Uses_CustomServer", c.customServer);
        // Written directly, so that the state object's own value does not
        // interfere (it writes only on changes of what is behind it).
        m_fixture.Set(L"CGSIDLabelContent", c.label);
        // Asks for the update explicitly, so that the label is worked out from the values just
        // written.
        m_fixture.m_mainWindow->UpdateIDLabel();
        EXPECT_EQ(ID(), c.shown);
    }
}

TEST_F(CMainWindowTest, TheFormattedIDIsADashWithoutID)
{
    // An ID of 0 means there is none. The formatter has to turn it into a dash rather than the
    // digit, without help from the label state.
    m_fixture.Set(L"ClientIdOfSession", 0);
    EXPECT_EQ(m_fixture.m_mainWindow->GetFormattedID(), L"-");
}

TEST(CMainWindowProxyTest, TheDescriptionIsTheTemplateAndTheProxysMessage)
{
    const std::wstring alone = CMainWindow::ProxyAuthentificationDescription(L"proxy:8080", L"");
    EXPECT_EQ(alone, L"The proxy proxy:8080 asks for a user name and a password.");
    // Builds on the first result: a message from the proxy is appended in quotes after the
    // unchanged template, while an empty one adds nothing, not even a trailing space.
    EXPECT_EQ(CMainWindow::ProxyAuthentificationDescription(L"proxy:8080", L"Go away"),
              alone + L" The proxy says: \"Go away\"");
}

TEST(CMainWindowProxyTest, WithoutControllerNothingIsAsked)
{
    // The argument false builds the fixture without a controller, so there is nothing to show the
    // question on.
    kltest::MainWindowFixture fixture(false);
    bool answered = false;
    fixture.m_mainWindow->ShowProxyAuthentification(
        L"p", L"",
        [&answered](bool, const std::wstring&, const std::wstring&, bool) { answered = true; },
        L"u", L"pw");
    // The callback is not called at all, not even to report a cancel, so a caller cannot count on
    // getting an answer.
    EXPECT_FALSE(answered);
}

// What the running program shows as the network side reports its way online.
TEST_F(CMainWindowTest, TheMainWindowFollowsTheNetworkSide)
{
    const auto& controller = *m_fixture.m_controller;
    auto& manager = *m_fixture.m_mainWindow->GetGUIStateManager();
    m_fixture.Set(L"Is_Logged_In", false);
    m_fixture.Set(L"ClientIdOfSession", 0);
    // Direct LAN has to be off here, because with a network it would show the password without any
    // login and the dash expected below would be wrong.
    m_fixture.Set(L"General_DirectLAN", false);
    EXPECT_EQ(controller.GetID(), L"-");
    EXPECT_EQ(controller.GetPassword(), L"-");
    EXPECT_EQ(controller.GetStatusMessage(), TranslateStringID(L"IDS_STATUS_NOTCONNECTED"));
    EXPECT_EQ(controller.GetStatusImage(), "connection_state_red");
    EXPECT_EQ(controller.GetWindow()->GetLabel("Indicator"), "KLColorStausFailedColor");

    manager.HandleCommand(kltest::GuiStateBeacon(1, true));
    // The command's effect goes through the queue, so the status is read only after the queue has
    // run.
    m_fixture.m_queue.RunAll();
    EXPECT_EQ(controller.GetStatusMessage(), TranslateStringID(L"IDS_STATUS_CONNECTTOMASTER"));
    EXPECT_EQ(controller.GetStatusImage(), "connection_state_yellow");

    // Ends the connecting state before the login is reported. Were it still on, the yellow status
    // could hide the ready one.
    manager.HandleCommand(kltest::GuiStateBeacon(1, false));
    m_fixture.Set(L"SessionPasswordText", L"4711ab");
    m_fixture.Set(L"ClientIdOfSession", 123456789);
    m_fixture.Set(L"Is_Logged_In", true);
    EXPECT_EQ(controller.GetID(), L"123 456 789");
    EXPECT_EQ(controller.GetPassword(), L"4711ab");
    EXPECT_EQ(controller.GetStatusMessage(), TranslateStringID(L"IDS_STATUS_READY"));
    EXPECT_EQ(controller.GetStatusImage(), "connection_state_green");
    EXPECT_EQ(controller.GetWindow()->GetLabel("Indicator"), "KLColorStausOKColor");

    // A status text from the network side takes precedence over the ready state, but only for a
    // while.
    manager.HandleCommand(kltest::StatusTextCommand(1, L"IDS_STATUS_CONNECTING"));
    m_fixture.m_queue.RunAll();
    EXPECT_EQ(controller.GetStatusMessage(), TranslateStringID(L"IDS_STATUS_CONNECTING"));
    EXPECT_EQ(controller.GetStatusImage(), "connection_state_yellow");
    // Moves the test's own timers, so no real time passes. After 8 seconds the text has lapsed,
    // and once the queue has run the status is back to ready, as the login has not changed.
    m_fixture.m_timers->Advance(std::chrono::seconds(8));
    m_fixture.m_queue.RunAll();
    EXPECT_EQ(controller.GetStatusMessage(), TranslateStringID(L"IDS_STATUS_READY"));
}

// Records the main window's notifications of these names.
class PostedNotifications
{
public:
    explicit PostedNotifications(std::vector<std::string> names)
    {
        for (const std::string& name : names)
        {
            // The observer keeps a pointer to this object, so the recorder must stay where it was
            // constructed, and its observers must be gone before it is.
            m_ids.push_back(NotificationCenter::DefaultCenter().AddObserver(
                name, [this](const Notification& posted) { posted_.push_back(posted); }));
        }
    }
    // Removes every observer, as the default center outlives the recorder and would otherwise call
    // into a destroyed object.
    ~PostedNotifications()
    {
        for (const auto id : m_ids)
        {
            NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }
    // Hands over what was recorded and leaves the list empty, so the next call returns only what
    // was posted since this one.
    std::vector<Notification> Take() { return std::move(posted_); }

private:
    std::vector<NotificationCenter::ObserverId> m_ids;
    // One list for all names, which keeps the order between notifications of different names.
    std::vector<Notification> posted_;
};

TEST_F(CMainWindowTest, SessionEventsOfRemoteControlAndMeetingsGoToTheRecentList)
{
    // Both names are observed in every case, so a notification of the wrong kind, or one of each,
    // is noticed as well.
    PostedNotifications posted({kMainWindowAddMostRecentlyUsedItemRemoteControlNotification,
                                kMainWindowAddMostRecentlyUsedItemMeetingNotification});
    const struct
    {
        // Modes 1, 5 and 6 count as remote control and 9 as a meeting. The other modes tried,
        // among them 8 and 10 right next to 9, must post nothing.
        std::uint32_t mode;
        const char* notification;
    } cases[] = {
        {1, kMainWindowAddMostRecentlyUsedItemRemoteControlNotification},
        {5, kMainWindowAddMostRecentlyUsedItemRemoteControlNotification},
        {6, kMainWindowAddMostRecentlyUsedItemRemoteControlNotification},
        {9, kMainWindowAddMostRecentlyUsedItemMeetingNotification},
        {7, nullptr},
        {0, nullptr},
        {8, nullptr},
        {10, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        m_fixture.m_mainWindow->NotifySessionEvent(L"123456789", c.mode);
        // Taken in every round, including those that expect nothing, so that no notification is
        // counted for the following mode.
        const auto notifications = posted.Take();
        if (c.notification == nullptr)
        {
            EXPECT_TRUE(notifications.empty());
            continue;
        }
        // An ASSERT, because the lines below read the first element.
        ASSERT_EQ(1u, notifications.size());
        EXPECT_EQ(c.notification, notifications[0].name);
        const auto& info = notifications[0].userInfo;
        // any_cast throws unless the stored type matches exactly. This fixes the types for whoever
        // posts: the ID as std::wstring and the mode as std::uint32_t, where an int of the same
        // value would fail.
        EXPECT_EQ(L"123456789", std::any_cast<std::wstring>(
                                    info.at(kMainWindowAddMostRecentlyUsedItemNotificationIdKey)));
        EXPECT_EQ(c.mode, std::any_cast<std::uint32_t>(
                              info.at(kMainWindowAddMostRecentlyUsedItemNotificationModeKey)));
    }
}

TEST_F(CMainWindowTest, TheChatSwitchOpensAndClosesThePane)
{
    PostedNotifications posted(
        {kMainWindowEnableChatNotification, kMainWindowDisableChatNotification});
    m_fixture.m_mainWindow->EnableChat(true);
    m_fixture.m_mainWindow->EnableChat(false);
    // Opens the pane a second time to show that the switch still works after it has been closed.
    m_fixture.m_mainWindow->EnableChat(true);
    std::vector<std::string> names;
    for (const auto& notification : posted.Take())
    {
        names.push_back(notification.name);
        // The name alone tells whether to open or close; there is no further data for an observer
        // to read.
        EXPECT_TRUE(notification.userInfo.empty());
    }
    EXPECT_EQ((std::vector<std::string>{kMainWindowEnableChatNotification,
                                        kMainWindowDisableChatNotification,
                                        kMainWindowEnableChatNotification}),
              names);
}

}  // namespace
}  // namespace klgui

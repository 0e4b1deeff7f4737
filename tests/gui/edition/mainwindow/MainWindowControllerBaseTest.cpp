/*
 * Checks the main window controller through its getters, its headless window and the notifications
 * it listens to. The fixture gives the controller a main-thread check and an executor backed by a
 * queue, so work handed over from another thread stays pending until RunAll. Status records arrive
 * through the settings, while the ID, the password and update announcements arrive through the
 * default NotificationCenter. Observers, hooks and the server are global to the process, so the
 * tests that set them also take them back.
 */
#include "gui/edition/mainwindow/MainWindowControllerBase.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/events/NotificationCenter.h"
#include "app/mainwindow/IMainWindow.h"
#include "core/text/PasteboardText.h"
#include "gui/client/manager/MeetingWindowController.h"
#include "gui/edition/CustomModuleProperties.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "gui/server/CServerGUI.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/QueueExecutor.h"

namespace klgui
{
namespace
{

class MainWindowControllerBaseTest : public ::testing::Test
{
protected:
    // The first function compares the calling thread with the fixture's own, the second collects
    // work for it. The first captures this, so a controller must not outlive the fixture; as a
    // local of the test body it never does.
    MainWindowControllerBase::MainThread TestMainThread()
    {
        return {[this] { return std::this_thread::get_id() == m_mainThread; },
                m_mainQueue.Executor()};
    }
    // Observers run synchronously on the calling thread. That is why a test can check right after
    // the call, and why a call from a std::thread reaches the controller off the main thread.
    static void Post(const char* name, const std::wstring& text)
    {
        NotificationCenter::DefaultCenter().Post(name, {{kNotificationObjectKey, text}});
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::QueueExecutor m_mainQueue;
    // The fixture is constructed on the thread that runs the test body, so that thread counts as
    // the main thread.
    const std::thread::id m_mainThread = std::this_thread::get_id();
};

TEST_F(MainWindowControllerBaseTest, TheStatusRecordSetsMessageImageAndIndicator)
{
    MainWindowControllerBase controller("Main", TestMainThread());
    controller.AwakeFromNib();
    const auto properties = CustomModuleProperties::SharedProperties();
    const struct
    {
        std::vector<std::wstring> record;
        // Each doubled line break is halved: the two breaks between a and b become one, and the
        // four between x and y become two, not one.
        std::wstring message;
        std::string image;
        std::optional<Color> color;
    } cases[] = {
        {{L"0", L"ready"}, L"ready", "connection_state_green", properties->StatusOKColor()},
        {{L"1", L"a\r\n\r\nb"}, L"a\r\nb", "connection_state_yellow", properties->StatusTryColor()},
        {{L"2", L"x\r\n\r\n\r\n\r\ny"},
         L"x\r\n\r\ny",
         "connection_state_red",
         properties->StatusFailedColor()},
        // Another state keeps the image and clears the colour.
        {{L"7", L"seven"}, L"seven", "connection_state_red", std::nullopt},
        // Records of another length change nothing.
        {{L"0"}, L"seven", "connection_state_red", std::nullopt},
        {{L"0", L"a", L"b"}, L"seven", "connection_state_red", std::nullopt},
    };
    // One controller goes through all the rows, so their order matters. The row with state 7
    // expects the red image only because state 2 came just before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.record));
        m_settings.Set(L"CGSComplexStatus", c.record);
        EXPECT_EQ(controller.GetStatusMessage(), c.message);
        EXPECT_EQ(controller.GetStatusImage(), c.image);
        EXPECT_EQ(controller.GetOnlineStatusColor(), c.color);
        EXPECT_EQ(controller.GetOnlineStatusIndicator().GetColor(), c.color);
    }
}

TEST_F(MainWindowControllerBaseTest, TheCurrentStatusIsAppliedAtCreation)
{
    // Set before the controller exists, so there is no change for it to observe. The record has to
    // be read during construction, here even without AwakeFromNib.
    m_settings.Set(L"CGSComplexStatus", std::vector<std::wstring>{L"1", L"trying"});
    MainWindowControllerBase controller("Main", TestMainThread());
    EXPECT_EQ(controller.GetStatusMessage(), L"trying");
    EXPECT_EQ(controller.GetStatusImage(), "connection_state_yellow");
}

TEST_F(MainWindowControllerBaseTest, APasswordFromAnotherThreadIsSetOnceOnTheMainThread)
{
    MainWindowControllerBase controller("Main", TestMainThread());
    std::thread([] { Post(kMainWindowPasswordDidUpdateNotification, L"4711"); }).join();
    // The posting thread has been joined, so the empty password means that the work is waiting in
    // the queue and not that it is late.
    EXPECT_EQ(controller.GetPassword(), L"");
    // RunAll returns the number of work items it ran: 1 for the password, then 0 below because
    // nothing was queued twice.
    EXPECT_EQ(m_mainQueue.RunAll(), 1);
    EXPECT_EQ(controller.GetPassword(), L"4711");
    EXPECT_EQ(m_mainQueue.RunAll(), 0);

    // The ID is set on the posting thread.
    std::thread([] { Post(kMainWindowIdDidUpdateNotification, L"123 456 789"); }).join();
    // No RunAll precedes this check, so the ID cannot have taken the way through the queue.
    EXPECT_EQ(controller.GetID(), L"123 456 789");
}

TEST_F(MainWindowControllerBaseTest, SavingTheWindowStateStoresTheVisibilityAndHides)
{
    ::KLUserDefaults::SetUserSettingsResolverFactory(
        [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
    ::KLUserDefaults::ResetKLUserDefaults();
    MainWindowControllerBase controller("Main", TestMainThread());
    // The second round needs no explicit hide: saving in the first round already hid the window,
    // so false is the state that gets stored.
    for (const bool shown : {true, false})
    {
        SCOPED_TRACE(shown);
        if (shown)
        {
            controller.ShowWindow();
        }
        // Brings the update button out in both rounds, so that finding it hidden after the save is
        // a result of the save.
        NotificationCenter::DefaultCenter().Post(kAutoUpdateNewUpdateAvailableNotification);
        EXPECT_FALSE(controller.IsUpdateButtonHidden());
        NotificationCenter::DefaultCenter().Post(kMainWindowSaveWindowStateNotification);
        EXPECT_EQ(m_settings.Settings().GetBool(L"ShowMainWindowDuringNextStartup"), shown);
        EXPECT_FALSE(controller.IsVisible());
        EXPECT_TRUE(controller.IsUpdateButtonHidden());
    }
    ::KLUserDefaults::ResetKLUserDefaults();
    ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
}

TEST_F(MainWindowControllerBaseTest, TheUpdateButtonShowsWhenAnnouncedAndHidesWhenPressed)
{
    MainWindowControllerBase controller("Main", TestMainThread());
    EXPECT_TRUE(controller.IsUpdateButtonHidden());
    EXPECT_TRUE(controller.IsBetaLogoHidden());
    int shown = 0;
    const auto observer = NotificationCenter::DefaultCenter().AddObserver(
        kAutoUpdateShowUpdateNotification, [&shown](const Notification&) { ++shown; });
    NotificationCenter::DefaultCenter().Post(kAutoUpdateNewUpdateAvailableNotification);
    EXPECT_FALSE(controller.IsUpdateButtonHidden());
    EXPECT_TRUE(controller.GetWindow()->Press("Update"));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(controller.IsUpdateButtonHidden());
    // The first press hid the button, so a second one has nothing to press and returns false.
    EXPECT_FALSE(controller.GetWindow()->Press("Update"));
    // The observer holds a reference to the local counter and must be gone before the test
    // returns.
    NotificationCenter::DefaultCenter().RemoveObserver(observer);
}

// The meeting window opens from the main window, once, and keeps its state
// while closed.
TEST_F(MainWindowControllerBaseTest, TheMeetingButtonOpensTheOneMeetingWindow)
{
    // The process's window goes with the test, whatever it finds.
    struct Release
    {
        // Done in a destructor because a failing ASSERT returns early and would skip a call at the
        // end. Being declared before the controller, it also runs after the controller is
        // destroyed.
        ~Release() { MeetingWindowController::ReleaseShared(); }
    } release;
    MainWindowControllerBase controller("Main", TestMainThread());
    controller.ShowWindow();
    // The command addresses the window by its number; for window 4 the text is "press 4 Meeting".
    const std::string press = "press " + std::to_string(controller.WindowNumber()) + " Meeting";
    ASSERT_TRUE(klplatform::HandleWindowCommandLine(press));
    const auto meeting = klplatform::HeadlessWindow::Find(MeetingWindowController::kTitle);
    ASSERT_TRUE(meeting);
    EXPECT_TRUE(meeting->IsVisible());
    ASSERT_TRUE(meeting->EditTextField("Meeting ID", "m301-000-001"));
    meeting->PerformClose();
    EXPECT_FALSE(meeting->IsVisible());
    ASSERT_TRUE(klplatform::HandleWindowCommandLine(press));
    EXPECT_TRUE(meeting->IsVisible());
    // The text typed before closing is still there, so the second press showed the same window
    // again instead of building a new one.
    EXPECT_EQ(meeting->GetLabel("Meeting ID"), "m301-000-001");
}

TEST_F(MainWindowControllerBaseTest, OnlyThePasswordFieldShowsThePasswordMenu)
{
    MainWindowControllerBase controller("Main", TestMainThread());
    controller.SetPasswordContextMenu(std::vector<std::string>{"new", "copy"});
    // The menu is returned for tag 1764 alone; the neighbouring 1765 gets nullopt. Once the menu
    // is cleared, 1764 gets nullopt too.
    EXPECT_EQ(controller.MenuForControl(1764), (std::vector<std::string>{"new", "copy"}));
    EXPECT_EQ(controller.MenuForControl(1765), std::nullopt);
    controller.SetPasswordContextMenu(std::nullopt);
    EXPECT_EQ(controller.MenuForControl(1764), std::nullopt);
}

TEST_F(MainWindowControllerBaseTest, PasswordMenuActionsReachTheIncomingSideAndThePasteboard)
{
    const auto server = CServerGUI::Create();
    SetServerGUI(server);
    MainWindowControllerBase controller("Main", TestMainThread());
    Post(kMainWindowPasswordDidUpdateNotification, L"ab12");
    controller.PasswordFieldCopyRandomPasswordToClipboard();
    EXPECT_EQ(klhelper::PasteboardString(klplatform::Pasteboard::General()), L"ab12");
    controller.PasswordFieldDeactivateRandomPassword();
    EXPECT_EQ(server->GetEnforcedPasswordSecurity(), 3);
    SetServerGUI(nullptr);
}

TEST_F(MainWindowControllerBaseTest, DeminiaturizingDuringTerminationIsIgnored)
{
    MainWindowControllerBase controller("Main", TestMainThread());
    controller.Minituarize();
    // The second hook says whether the program is terminating. While it returns true,
    // Deminiaturize must leave the window miniaturized; with the hooks reset the same call works.
    SetMainWindowDelegateHooks({nullptr, [] { return true; }, nullptr});
    controller.Deminiaturize();
    EXPECT_TRUE(controller.IsMiniaturized());
    SetMainWindowDelegateHooks({});
    controller.Deminiaturize();
    EXPECT_FALSE(controller.IsMiniaturized());
    EXPECT_TRUE(controller.IsVisible());
}

TEST_F(MainWindowControllerBaseTest, TheShownWindowPrintsAgainOnlyWhenAValueChanges)
{
    MainWindowControllerBase controller("Main", TestMainThread());
    const auto& window = *controller.GetWindow();
    controller.ShowWindow();
    // Showing the window may print as well, so the later counts are taken relative to this one.
    const int printed = window.GetPrintCount();
    Post(kMainWindowIdDidUpdateNotification, L"1 2");
    EXPECT_EQ(window.GetPrintCount(), printed + 1);
    Post(kMainWindowIdDidUpdateNotification, L"1 2");
    EXPECT_EQ(window.GetPrintCount(), printed + 1);
    EXPECT_EQ(window.GetLabel("ID"), "1 2");
}

}  // namespace
}  // namespace klgui

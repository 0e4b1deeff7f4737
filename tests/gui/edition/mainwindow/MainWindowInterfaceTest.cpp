/*
 * Covers the calls that link the main window with outgoing connections: building connect
 * parameters from texts and mode strings, enabling the controls after an abort, keeping child
 * windows and requesting the password again. The plain tests need only static functions, while the
 * fixture tests share a bridge on manual timers and a counter of enable-controls notifications.
 * Several of these first make a call while the main window or the session manager is absent, to
 * show that it does nothing, and repeat it once the object exists.
 */
#include "gui/edition/mainwindow/MainWindowInterface.h"

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/edition/MainWindowFixture.h"

namespace
{

TEST(MainWindowInterfaceTest, ModeStringsAreComparedExactly)
{
    const struct
    {
        // Case counts, and a text that matches no mode falls back to 1, as does a missing one:
        // "meeting" gives 9, but "Meeting" gives 1.
        std::optional<std::wstring> mode;
        std::uint32_t connectionMode;
    } cases[] = {
        {std::wstring(L"meeting"), 9},      {std::wstring(L"Meeting"), 1},
        {std::wstring(L"fileTransfer"), 5}, {std::wstring(L"filetransfer"), 1},
        {std::wstring(L"remote"), 1},       {std::nullopt, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.mode.value_or(L"(none)")));
        EXPECT_EQ(MainWindowInterface::ConnectionModeFromString(c.mode), c.connectionMode);
    }
}

TEST(MainWindowInterfaceTest, TheRecordCutsTextsAndCountsQualitiesFromOne)
{
    kltest::GuiSettingsFixture settings;
    // 300 characters exceed the 255 that the record keeps of each text.
    const std::wstring longText(300, L'7');
    const auto given = MainWindowInterface::MakeConnectParams(longText, longText, std::nullopt, 1L);
    EXPECT_EQ(given->partnerIDText, longText.substr(0, 255));
    EXPECT_EQ(given->password, longText.substr(0, 255));
    EXPECT_EQ(given->GetConnectionMode(), 1u);
    // Quality numbers count from one and the stored mode from zero, so 1 becomes 0 here and 3
    // becomes 2 below.
    EXPECT_EQ(given->GetQualitySettings().QualityMode, 0u);

    const auto third =
        MainWindowInterface::MakeConnectParams(L"1", L"", std::wstring(L"meeting"), 3L);
    EXPECT_EQ(third->GetConnectionMode(), 9u);
    EXPECT_EQ(third->GetQualitySettings().QualityMode, 2u);

    // Without a quality number the mode's own settings stay.
    settings.Set(L"Remote_QualityMode", 2);
    // A reference record that is given nothing but the mode, so that the last check compares the
    // complete quality settings and not just QualityMode.
    const auto fromMode = klshared::CreateConnectParam(nullptr, false);
    fromMode->SetConnectionMode(1);
    const auto none = MainWindowInterface::MakeConnectParams(L"1", L"", std::nullopt, std::nullopt);
    EXPECT_EQ(none->GetQualitySettings().QualityMode, 2u);
    EXPECT_TRUE(none->GetQualitySettings() == fromMode->GetQualitySettings());
}

class MainWindowInterfaceFixture : public ::testing::Test
{
protected:
    MainWindowInterfaceFixture()
    {
        // With manual timers a delay passes only through Advance, so no test waits in real time.
        m_bridge.SetTimerSource(m_timers);
        m_observer = klgui::NotificationCenter::DefaultCenter().AddObserver(
            klgui::kMainWindowEnableControlsNotification,
            [this](const klgui::Notification&) { ++m_enabled; });
    }
    ~MainWindowInterfaceFixture() override
    {
        // The observer captures this, so it must not outlive the fixture. Release drops a session
        // manager created by a test; the abort test relies on starting without one.
        klgui::NotificationCenter::DefaultCenter().RemoveObserver(m_observer);
        klgui::SessionManagerClient::Release();
    }

    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    MainWindowInterface m_bridge;
    klgui::NotificationCenter::ObserverId m_observer = 0;
    int m_enabled = 0;
};

TEST_F(MainWindowInterfaceFixture, AbortEnablesTheControlsFourTenthsOfASecondLater)
{
    m_bridge.AbortConnection();
    EXPECT_EQ(m_timers->Pending(), 0u) << "no outgoing manager: nothing scheduled";

    // Creating the instance is enough for AbortConnection to schedule its timer.
    klgui::SessionManagerClient::GetInstance();
    m_bridge.AbortConnection();
    EXPECT_EQ(m_enabled, 0);
    // The two steps fix the delay at exactly 400 ms: after 399 ms nothing is posted, one
    // millisecond later the count is 1.
    m_timers->Advance(std::chrono::milliseconds(399));
    EXPECT_EQ(m_enabled, 0);
    m_timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_enabled, 1);
}

TEST_F(MainWindowInterfaceFixture, IsMainWindowAnswersForTheMainWindowsNumberOnly)
{
    EXPECT_FALSE(m_bridge.IsMainWindow(1));
    EXPECT_EQ(m_bridge.Window(), nullptr);
    // The bridge finds the new main window by itself; nothing is handed to it.
    kltest::MainWindowFixture fixture;
    const int number = fixture.m_controller->WindowNumber();
    EXPECT_TRUE(m_bridge.IsMainWindow(number));
    EXPECT_FALSE(m_bridge.IsMainWindow(number + 1));
    EXPECT_EQ(m_bridge.Window(), fixture.m_controller);
}

TEST_F(MainWindowInterfaceFixture, ChildWindowsAreKeptOnceAboveTheMainWindow)
{
    const auto first = klplatform::HeadlessWindow::Create("first");
    const auto second = klplatform::HeadlessWindow::Create("second");
    m_bridge.AddChildWindow(*first);  // no main window yet: nothing to add to
    kltest::MainWindowFixture fixture;
    const auto& mainWindow = fixture.m_controller->GetWindow();
    EXPECT_TRUE(mainWindow->GetChildWindows().empty());

    m_bridge.AddChildWindow(*first);
    m_bridge.AddChildWindow(*second);
    m_bridge.AddChildWindow(*first);
    m_bridge.AddChildWindow(*mainWindow);  // never its own child
    // The children stay in the order in which they were first added. Adding the first window again
    // neither duplicates nor moves it.
    EXPECT_EQ(mainWindow->GetChildWindows(),
              (std::vector<std::int64_t>{first->GetNumber(), second->GetNumber()}));
    m_bridge.RemoveChildWindow(*first);
    // Removing a window that is no longer a child is allowed and leaves the others alone.
    m_bridge.RemoveChildWindow(*first);
    EXPECT_EQ(mainWindow->GetChildWindows(), (std::vector<std::int64_t>{second->GetNumber()}));
}

TEST_F(MainWindowInterfaceFixture, TheUpdateRequestPostsThePasswordAgain)
{
    int posted = 0;
    auto& center = klgui::NotificationCenter::DefaultCenter();
    const auto observer = center.AddObserver(klgui::kMainWindowPasswordDidUpdateNotification,
                                             [&posted](const klgui::Notification&) { ++posted; });
    // No main-window logic: nothing to recompute.
    center.Post(klgui::kMainWindowUpdatePasswordNotification);
    EXPECT_EQ(posted, 0);
    {
        kltest::MainWindowFixture fixture;
        // Setting up the main window may already post a password, so counting starts afresh here.
        posted = 0;
        center.Post(klgui::kMainWindowUpdatePasswordNotification);
        EXPECT_EQ(posted, 1);
    }
    center.RemoveObserver(observer);
}

}  // namespace

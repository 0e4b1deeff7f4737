#include "gui/client/window/RcIdleTimeTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/mainwindow/IMainWindow.h"
#include "app/mainwindow/TrayNotification.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{
using namespace std::chrono_literals;
using klhelper::BCommand;

constexpr std::uint32_t kIdleSession = 7620;

// The main window as far as the warning reaches it: every show with its
// text, notify IDs handed out from 1, and the IDs closed.
class WarningMainWindow : public IMainWindow
{
public:
    void ShowWindow() override {}
    bool IsVisible() const override { return true; }
    void Shutdown() override {}
    void Minimize() override {}
    void Restore() override {}
    void ShowTrayNotification(const std::shared_ptr<TrayNotificationData>& data) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (data->identifier == 0)
        {
            data->identifier = ++m_lastId;
        }
        m_shown.push_back(*data);
    }
    void DismissTrayNotification(std::uint32_t notificationId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dismissed.push_back(notificationId);
    }
    std::vector<TrayNotificationData> Shown() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }
    std::vector<std::uint32_t> Dismissed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dismissed;
    }

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_lastId = 0;
    std::vector<TrayNotificationData> m_shown;
    std::vector<std::uint32_t> m_dismissed;
};

class RcIdleTimeTrackerTest : public kltest::ClientFixture
{
protected:
    RcIdleTimeTrackerTest() : ClientFixture(kIdleSession) { SetMainWindow(mainWindow); }
    ~RcIdleTimeTrackerTest() override { SetMainWindow(nullptr); }

    void SetInactiveTime(int minutes)
    {
        settings->SetProperty(klshared::UserSettingsKeys::InactiveTime,
                              klhelper::PropertyValue(minutes), true, klhelper::ChangedByLogic);
    }

    // A remote-control session on the manual clock, initialised, so that
    // it runs its tracker.
    std::shared_ptr<kltest::TestableClient> StartSession()
    {
        auto client = kltest::TestableClient::Make(param);
        client->AttachPseudoSocket(socket, false);
        client->SetIdleTimerSource(timers);
        client->Init();
        return client;
    }

    bool KeyStroke(CClient& client)
    {
        BCommand key(8, klhelper::ParticipantIdentifier(300, kIdleSession));
        return client.SendCommand(key);
    }

    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<WarningMainWindow> mainWindow = std::make_shared<WarningMainWindow>();
};

TEST_F(RcIdleTimeTrackerTest, TheSettingIsKeptWithinTheOfferedChoices)
{
    struct Case
    {
        int setting;
        int minutes;  // what the tracker uses and the setting holds afterwards
        int warningSeconds;
        std::chrono::milliseconds wait;
    };
    const Case cases[] = {
        {0, 0, 0, 0ms},          {10, 30, 60, 29min},      {30, 30, 60, 29min},
        {45, 45, 120, 43min},    {60, 60, 120, 58min},     {61, 61, 240, 57min},
        {480, 480, 960, 464min}, {1000, 480, 960, 464min},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        SetInactiveTime(c.setting);
        const RcIdleTimeTracker tracker(std::weak_ptr<CClient>(), timers);
        EXPECT_EQ(tracker.GetInactiveMinutes(), c.minutes);
        EXPECT_EQ(settings->GetInt(klshared::UserSettingsKeys::InactiveTime), c.minutes);
        EXPECT_EQ(GetInactivityWarningSeconds(c.minutes), c.warningSeconds);
        EXPECT_EQ(tracker.GetWait(), c.wait);
    }
    // A negative value means no time-out (as 0) instead of an end at once;
    // the stored value stays as it is.
    SetInactiveTime(-5);
    auto never = StartSession();
    ASSERT_TRUE(never->GetIdleTimeTracker());
    EXPECT_EQ(never->GetIdleTimeTracker()->GetInactiveMinutes(), 0);
    EXPECT_EQ(never->GetIdleTimeTracker()->GetWait(), 0ms);
    EXPECT_EQ(timers->Pending(), 0u);
    EXPECT_EQ(settings->GetInt(klshared::UserSettingsKeys::InactiveTime), -5);

    EXPECT_EQ(GetInactivityOptionIndex(0), 0);
    EXPECT_EQ(GetInactivityOptionIndex(1), 1);
    EXPECT_EQ(GetInactivityOptionIndex(31), 2);
    EXPECT_EQ(GetInactivityOptionIndex(481), 10);
    EXPECT_EQ(GetInactivityWarningSeconds(481), 0);
}

TEST_F(RcIdleTimeTrackerTest, OnlyRemoteControlSessionsThatMayTimeOutArmATimer)
{
    SetInactiveTime(0);
    auto never = StartSession();
    ASSERT_TRUE(never->GetIdleTimeTracker());
    EXPECT_EQ(timers->Pending(), 0u);

    SetInactiveTime(30);
    for (const std::uint32_t mode : {5u, 9u, 10u})
    {
        param->connectionMode = mode;
        EXPECT_FALSE(StartSession()->GetIdleTimeTracker()) << mode;
    }
    EXPECT_EQ(timers->Pending(), 0u);
}

// A key stroke 5 minutes into a 30-minute session moves the warning to 29
// minutes after it; without further input the countdown shows 60 down to 0
// seconds and the session ends as timed out.
TEST_F(RcIdleTimeTrackerTest, AnIdleSessionIsWarnedCountedDownAndEndedAsTimedOut)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    SetInactiveTime(30);
    auto client = StartSession();
    const auto tracker = client->GetIdleTimeTracker();
    ASSERT_TRUE(tracker);

    timers->Advance(5min);
    EXPECT_TRUE(KeyStroke(*client));
    timers->Advance(29min - 1ms);
    EXPECT_FALSE(tracker->GetWarning());
    timers->Advance(1ms);
    const auto warning = tracker->GetWarning();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->kind, 1);
    EXPECT_EQ(warning->flags, 1u);
    EXPECT_EQ(warning->timeoutMilliseconds, 0u);

    timers->Advance(59s);
    EXPECT_EQ(client->GetEndReason(), 0);
    timers->Advance(1s);
    EXPECT_EQ(client->GetEndReason(), CClient::kEndReasonIdleTimeout);
    EXPECT_TRUE(log.Contains("CClient::Stop: Inactive session has timed out"));

    const auto shown = mainWindow->Shown();
    ASSERT_EQ(shown.size(), 61u);
    const std::wstring name = client->GetPartnerName(0);
    EXPECT_EQ(shown.front().text,
              L"Without activity, the session with " + name + L" ends in 60 seconds.");
    EXPECT_EQ(shown.back().text,
              L"Without activity, the session with " + name + L" ends in 0 seconds.");
    EXPECT_EQ(mainWindow->Dismissed(), std::vector<std::uint32_t>{shown.front().identifier});
    EXPECT_FALSE(tracker->GetWarning());

    endpoint->TakeSent();
    client.reset();
    const auto ended = TakeSentOf(4, 2);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].GetParamUInt(6).second, 3u);
}

TEST_F(RcIdleTimeTrackerTest, InputDuringTheCountdownClosesTheWarningAndStartsAFullWait)
{
    SetInactiveTime(30);
    auto client = StartSession();
    const auto tracker = client->GetIdleTimeTracker();
    timers->Advance(29min + 10s);
    const auto warning = tracker->GetWarning();
    ASSERT_TRUE(warning);

    // The user clicks the warning half a second before a tick.
    timers->Advance(500ms);
    warning->clickHandler();
    EXPECT_TRUE(tracker->GetWarning());
    timers->Advance(500ms);
    EXPECT_FALSE(tracker->GetWarning());
    EXPECT_EQ(mainWindow->Dismissed(), std::vector<std::uint32_t>{warning->identifier});

    // A full wait from that tick, whatever the user does not do meanwhile.
    timers->Advance(29min - 1ms);
    EXPECT_FALSE(tracker->GetWarning());
    timers->Advance(1ms);
    EXPECT_TRUE(tracker->GetWarning());
    EXPECT_EQ(client->GetEndReason(), 0);
}

TEST_F(RcIdleTimeTrackerTest, OnlyInputCommandsCountAsActivity)
{
    SetInactiveTime(30);
    auto client = StartSession();
    const auto tracker = client->GetIdleTimeTracker();
    timers->Advance(10min);
    BCommand refresh(18, klhelper::ParticipantIdentifier(300, kIdleSession));
    client->SendCommand(refresh);
    timers->Advance(19min);
    EXPECT_TRUE(tracker->GetWarning());

    for (const std::uint8_t type : {4, 8, 71})
    {
        SCOPED_TRACE(static_cast<int>(type));
        auto fresh = StartSession();
        const auto freshTracker = fresh->GetIdleTimeTracker();
        timers->Advance(10min);
        BCommand input(type, klhelper::ParticipantIdentifier(300, kIdleSession));
        fresh->SendCommand(input);
        timers->Advance(19min);
        EXPECT_FALSE(freshTracker->GetWarning());
        timers->Advance(10min);
        EXPECT_TRUE(freshTracker->GetWarning());
    }
}

TEST_F(RcIdleTimeTrackerTest, ASessionThatGoesTakesItsTimerAndWarningAlong)
{
    SetInactiveTime(30);
    auto client = StartSession();
    timers->Advance(29min);
    ASSERT_TRUE(client->GetIdleTimeTracker()->GetWarning());
    // The session goes while its tracker is counting down.
    client.reset();
    EXPECT_EQ(mainWindow->Dismissed().size(), 1u);
    EXPECT_EQ(timers->Pending(), 0u);
}

}  // namespace
}  // namespace klgui

#include "platform/application/qt/desktop/QtNotificationPresenter.h"

#include <QString>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/notifications/UserNotificationCenter.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{
namespace
{

struct ShownMessage
{
    std::string title;
    std::string text;
    bool operator==(const ShownMessage& other) const
    {
        return title == other.title && text == other.text;
    }
};

class ActivationRecorder final : public UserNotificationCenterDelegate
{
public:
    bool ShouldPresent(const UserNotification&) override { return true; }
    void DidDeliver(const UserNotification&) override {}
    void DidActivate(const UserNotification& notification) override
    {
        activated.push_back(notification.title);
    }
    std::vector<std::string> activated;
};

// A centre of the test's own, its notices shown by a tray icon of the
// test; the messages a tray would show are recorded instead, since the
// offscreen platform has no tray to show them.
class QtNotificationPresenterTest : public ::testing::Test
{
protected:
    QtNotificationPresenterTest()
    {
        SetDesktopLogSink([this](DesktopLogLevel level, const std::string& message)
                          { logged.emplace_back(level, message); });
    }
    ~QtNotificationPresenterTest() override { SetDesktopLogSink(nullptr); }

    std::shared_ptr<QtNotificationPresenter> MakePresenter(bool trayAvailable, bool withIcon = true)
    {
        auto presenter = std::make_shared<QtNotificationPresenter>(
            center, [this, withIcon] { return withIcon ? &icon : nullptr; },
            [trayAvailable] { return trayAvailable; },
            [this](QSystemTrayIcon& on, const QString& title, const QString& text)
            {
                EXPECT_EQ(&on, &icon);
                shown.push_back({title.toStdString(), text.toStdString()});
            });
        center.SetPresenter(presenter);
        return presenter;
    }
    void Deliver(const std::string& title, const std::string& text)
    {
        UserNotification notification;
        notification.title = title;
        notification.informativeText = text;
        center.Deliver(notification);
    }
    int InfoLinesAbout(const std::string& part) const
    {
        int count = 0;
        for (const auto& [level, line] : logged)
        {
            count += level == DesktopLogLevel::Info && line.find(part) != std::string::npos;
        }
        return count;
    }

    UserNotificationCenter center;
    QSystemTrayIcon icon;
    std::vector<ShownMessage> shown;
    std::vector<std::pair<DesktopLogLevel, std::string>> logged;
};

TEST_F(QtNotificationPresenterTest, NoticesDeliveredOnAnyThreadShowOnTheTrayAndStayRecorded)
{
    const auto presenter = MakePresenter(true);
    EXPECT_TRUE(center.IsAvailable());
    std::thread worker([this] { Deliver("Session ended", "B closed the session \xe2\x9c\x93"); });
    worker.join();
    EXPECT_TRUE(shown.empty());  // shown on the main thread's turn
    presenter->Flush();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (ShownMessage{"Session ended", "B closed the session \xe2\x9c\x93"}));
    EXPECT_EQ(center.Delivered().size(), 1u);
}

TEST_F(QtNotificationPresenterTest, AClickOnTheMessageActivatesTheNoticeShownLast)
{
    const auto delegate = std::make_shared<ActivationRecorder>();
    center.SetDelegate(delegate);
    const auto presenter = MakePresenter(true);
    Deliver("first", "");
    Deliver("second", "");
    presenter->Flush();
    Q_EMIT icon.messageClicked();
    EXPECT_EQ(delegate->activated, std::vector<std::string>{"second"});
}

TEST_F(QtNotificationPresenterTest, WithoutATrayNoticesAreOnlyRecordedWhichIsLoggedOnce)
{
    struct Case
    {
        const char* name;
        bool trayAvailable;
        bool withIcon;
        bool centreAvailable;
        const char* reason;
    };
    const Case cases[] = {
        {"no tray on the desktop", false, true, false, "the desktop has no tray"},
        {"no status icon yet", true, false, false, "no status icon shows in the tray"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logged.clear();
        center.Reset();
        const auto presenter = MakePresenter(c.trayAvailable, c.withIcon);
        EXPECT_EQ(center.IsAvailable(), c.centreAvailable);
        Deliver("one", "");
        Deliver("two", "");
        presenter->Flush();
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(center.Delivered().size(), 2u);
        EXPECT_EQ(InfoLinesAbout(c.reason), 1);
        EXPECT_EQ(InfoLinesAbout("notifications show only in the application"), 1);
    }
}

TEST_F(QtNotificationPresenterTest, TheCentreIsAvailableWhileALivePresenterFoundItsIcon)
{
    EXPECT_FALSE(center.IsAvailable());
    {
        const auto presenter = MakePresenter(true);
        const auto askedElsewhere = [this]
        {
            bool available = true;
            std::thread worker([&] { available = center.IsAvailable(); });
            worker.join();
            return available;
        };
        // Off the main thread the icon is not looked for: until the main
        // thread found it the application shows its own windows.
        EXPECT_FALSE(askedElsewhere());
        EXPECT_TRUE(center.IsAvailable());
        EXPECT_TRUE(askedElsewhere());
    }
    EXPECT_FALSE(center.IsAvailable());
    Deliver("recorded", "");
    EXPECT_EQ(center.Delivered().size(), 1u);
}

}  // namespace
}  // namespace klplatform

#include "gui/client/window/CConnectionInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "gui/client/window/ConnectionInfoController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

using namespace std::chrono_literals;

constexpr std::uint32_t kBridgeSession = 7640;
constexpr std::uint32_t kBridgeStart = 2000000;

// A running outgoing session, the test's thread as the main thread (its
// loop runs only where a test runs it), and the window's refresh on a
// manual clock.
class CConnectionInfoTest : public kltest::ClientFixture
{
protected:
    CConnectionInfoTest() : ClientFixture(kBridgeSession)
    {
        client->SetPseudoSocket(socket);
        socket->SetStartTime(kBridgeStart);
        client->SetSessionInfo(4096, 2048, L"Router");
        SetMainThreadCall(main.call);
        testing::internal::CaptureStdout();
    }
    ~CConnectionInfoTest() override
    {
        testing::internal::GetCapturedStdout();
        SetMainThreadCall(nullptr);
    }

    // Runs `body` on the main loop, then what it queued, and ends.
    void RunOnMainLoop(const std::function<void()>& body)
    {
        main.RunWith(
            [this, &body]
            {
                body();
                main.loop->Post([this] { main.loop->Stop(0); });
            });
    }

    kltest::MainThreadTestLoop main;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
};

TEST_F(CConnectionInfoTest, ShowOnTheMainThreadOpensTheWindowAndReleasingTheBridgeClosesIt)
{
    auto bridge =
        std::make_shared<CConnectionInfo>(client, std::weak_ptr<CRemoteDesktop>(), L"Bob", timers);
    EXPECT_EQ(bridge->GetController(), nullptr) << "nothing opens before Show";
    bridge->Show();
    const auto controller = bridge->GetController();
    ASSERT_NE(controller, nullptr) << "on the main thread the window opens at once";
    const auto window = controller->GetWindow();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetTitle(), "Connection information (Bob)");
    EXPECT_EQ(window->GetLabel("Connection type"), "Router");

    // A second Show brings the same window forward.
    bridge->Show();
    EXPECT_EQ(bridge->GetController(), controller);
    EXPECT_EQ(timers->Pending(), 1u);

    bridge.reset();
    EXPECT_FALSE(window->IsVisible()) << "closed at once on the main thread";
    EXPECT_EQ(timers->Pending(), 0u) << "its refresh stopped";
}

TEST_F(CConnectionInfoTest, FromAnotherThreadTheWorkIsQueuedForTheMainThreadWithoutWaiting)
{
    auto bridge =
        std::make_shared<CConnectionInfo>(client, std::weak_ptr<CRemoteDesktop>(), L"Bob", timers);
    std::shared_ptr<ConnectionInfoController> shownBeforeTheLoop;
    std::shared_ptr<ConnectionInfoController> shown;
    RunOnMainLoop(
        [&]
        {
            // The main thread is busy here: the worker's Show can only queue.
            std::thread([&bridge] { bridge->Show(); }).join();
            shownBeforeTheLoop = bridge->GetController();
            main.loop->Post([&] { shown = bridge->GetController(); });
        });
    EXPECT_EQ(shownBeforeTheLoop, nullptr);
    ASSERT_NE(shown, nullptr);
    const auto window = shown->GetWindow();
    EXPECT_TRUE(window->IsVisible());

    bool visibleAfterTheRelease = false;
    RunOnMainLoop(
        [&]
        {
            std::thread([moved = std::move(bridge)]() mutable { moved.reset(); }).join();
            visibleAfterTheRelease = window->IsVisible();
        });
    EXPECT_TRUE(visibleAfterTheRelease) << "the release only queued the close";
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(timers->Pending(), 0u);
}

TEST_F(CConnectionInfoTest, AShowStillQueuedWhenTheBridgeWentShowsNothing)
{
    std::shared_ptr<ConnectionInfoController> controller;
    RunOnMainLoop(
        [&]
        {
            auto bridge = std::make_shared<CConnectionInfo>(client, std::weak_ptr<CRemoteDesktop>(),
                                                            L"Bob", timers);
            std::thread([&bridge] { bridge->Show(); }).join();
            // Gone on the main thread before the queued Show ran.
            controller = bridge->GetController();
            bridge.reset();
        });
    EXPECT_EQ(controller, nullptr);
    for (const auto& window : klplatform::HeadlessWindow::All())
    {
        EXPECT_FALSE(window->IsVisible() && window->GetTitle() == "Connection information (Bob)");
    }
    EXPECT_EQ(timers->Pending(), 0u);
}

TEST_F(CConnectionInfoTest, AWindowOfASessionThatIsOverClosesAndIsMadeAnewOnTheNextShow)
{
    CConnectionInfo bridge(client, std::weak_ptr<CRemoteDesktop>(), L"Bob", timers);
    bridge.Show();
    const auto first = bridge.GetController();
    ASSERT_NE(first, nullptr);
    socket->Close(false);
    timers->Advance(1s);
    EXPECT_FALSE(first->GetWindow()->IsVisible());

    // Asked again, the window looks at its session once more, finds it over
    // and closes at once.
    bridge.Show();
    const auto second = bridge.GetController();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->GetWindow()->IsVisible());
    EXPECT_EQ(timers->Pending(), 0u);
}

}  // namespace
}  // namespace klgui

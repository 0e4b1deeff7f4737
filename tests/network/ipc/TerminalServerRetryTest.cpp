#include <gtest/gtest.h>

#include "network/ipc/CTerminalServer.h"
#include "tests/network/ipc/IpcServerFixture.h"

namespace kltest
{
namespace
{

// Timers that run when the test says so; a released handle is cancelled.
struct ManualRetryTimers
{
    std::vector<std::chrono::milliseconds> delays;
    std::weak_ptr<std::function<void()>> last;

    std::function<std::shared_ptr<void>(std::chrono::milliseconds, std::function<void()>)> Factory()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> function)
        {
            delays.push_back(delay);
            auto handle = std::make_shared<std::function<void()>>(std::move(function));
            last = handle;
            return std::static_pointer_cast<void>(handle);
        };
    }
    bool Pending() const { return !last.expired(); }
    void Fire()
    {
        if (const auto handle = last.lock())
        {
            (*handle)();
        }
    }
};

// While the console session is unknown the client IDs wait: one retry
// after 100 ms follows the first attempt, calls in between add none, and
// the retry that finds the console brings the records up to date.
TEST_F(IpcServerTest, ClientIDUpdatesRetryOnceUntilTheConsoleIsKnown)
{
    StartServer();
    ManualRetryTimers timers;
    std::atomic<int> console{-1};
    std::atomic<std::uint32_t> ownID{1};
    klnetwork::CTerminalServer::Environment environment;
    environment.ownID = [&] { return ownID.load(); };
    environment.consoleSession = [&] { return console.load(); };
    environment.timers = timers.Factory();
    klnetwork::CTerminalServer records(environment);
    records.SetIpcServer(server);

    records.ProcessConnected(4000, 501, 2, {});
    EXPECT_EQ(timers.delays,
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)}));
    ownID = 2;
    records.UpdateClientIDs();
    timers.Fire();
    EXPECT_EQ(timers.delays.size(), 1u);
    EXPECT_TRUE(timers.Pending());
    EXPECT_EQ(records.GetAllClientIDs(), (std::vector<std::uint32_t>{1}));

    console = 501;
    timers.Fire();
    EXPECT_EQ(records.GetAllClientIDs(), (std::vector<std::uint32_t>{2}));
    EXPECT_FALSE(timers.Pending());

    // A later failure arms a new retry; after the shutdown none is armed
    // and the pending one is cancelled.
    console = -1;
    records.UpdateClientIDs();
    EXPECT_EQ(timers.delays.size(), 2u);
    EXPECT_TRUE(timers.Pending());
    records.Shutdown();
    EXPECT_FALSE(timers.Pending());
    records.UpdateClientIDs();
    EXPECT_EQ(timers.delays.size(), 2u);
}

// Without the IPC server the records cannot be updated either.
TEST(TerminalServerRetryTest, AMissingIpcServerArmsTheRetryToo)
{
    ManualRetryTimers timers;
    klnetwork::CTerminalServer::Environment environment;
    environment.consoleSession = [] { return 501; };
    environment.timers = timers.Factory();
    klnetwork::CTerminalServer records(environment);
    records.UpdateClientIDs();
    EXPECT_TRUE(timers.Pending());
}

}  // namespace
}  // namespace kltest

#include "network/ipc/IoServiceProcessEnd.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <memory>

#include "platform/process/ChildProcess.h"
#include "tests/support/IoWorkerDrain.h"
#include "tests/support/Polling.h"

namespace kltest
{
namespace
{

int Launch(const std::vector<std::string>& argv)
{
    int error = 0;
    int processId = 0;
    EXPECT_TRUE(klplatform::LaunchWithoutWaiting(argv, error, processId)) << error;
    EXPECT_GT(processId, 0);
    return processId;
}

// The watched program is no child of this process, as the desktop program
// is not; its end is still seen, and once the handle is released nothing
// is called for it.
TEST(IoServiceProcessEndTest, TheEndOfAStartedProgramIsSeenUnlessTheWatchWasReleased)
{
    const auto ended = std::make_shared<std::atomic<int>>(0);
    const int quick = Launch({"/bin/sh", "-c", "exit 127"});
    const auto watch =
        klnetwork::WatchProcessEnd(static_cast<std::uint32_t>(quick), [ended] { ++*ended; });
    ASSERT_TRUE(watch);
    EXPECT_TRUE(WaitUntil([&] { return ended->load() == 1; }));

    const auto released = std::make_shared<std::atomic<int>>(0);
    const int slow = Launch({"/bin/sleep", "30"});
    auto handle =
        klnetwork::WatchProcessEnd(static_cast<std::uint32_t>(slow), [released] { ++*released; });
    ASSERT_TRUE(handle);
    handle.reset();
    ASSERT_EQ(kill(slow, SIGKILL), 0);
    // A watch still held on the same process shows when its end is known.
    const auto held = std::make_shared<std::atomic<int>>(0);
    const auto witness =
        klnetwork::WatchProcessEnd(static_cast<std::uint32_t>(slow), [held] { ++*held; });
    ASSERT_TRUE(witness);
    EXPECT_TRUE(WaitUntil([&] { return held->load() == 1; }));
    EXPECT_TRUE(WaitForIoWorker());
    EXPECT_EQ(released->load(), 0);
}

}  // namespace
}  // namespace kltest

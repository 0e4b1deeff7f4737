#include "platform/process/ChildProcess.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/TempDir.h"

namespace klplatform
{
namespace
{

TEST(ChildProcessTest, OutputAndExitStatusOfAProgramWithItsArgumentsUnchanged)
{
    std::string output;
    int status = 0;
    int error = 0;
    // An argument with shell characters reaches the program as it is.
    ASSERT_TRUE(RunAndCaptureOutput({"printf", "%s|", "a b", "$(id); *"}, output, status, error));
    EXPECT_EQ(output, "a b|$(id); *|");
    EXPECT_EQ(status, 0);

    ASSERT_TRUE(RunAndCaptureOutput({"/bin/sh", "-c", "echo one; exit 3"}, output, status, error));
    EXPECT_EQ(output, "one\n");
    EXPECT_EQ(status, 3);

    EXPECT_FALSE(RunAndCaptureOutput({"/nonexistent/program"}, output, status, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(RunAndCaptureOutput({}, output, status, error));
    EXPECT_EQ(error, EINVAL);
}

TEST(ChildProcessTest, LaunchReturnsWhileTheProgramStillRuns)
{
    // The program waits for a gate file this test creates only after the
    // launch returned, so a launch that waited for its end would hang here
    // instead of passing on a slow machine.
    kltest::TempDir dir;
    const std::string marker = dir.File("marker");
    const std::string gate = dir.File("gate");
    int error = 0;
    ASSERT_TRUE(LaunchWithoutWaiting(
        {"/bin/sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; echo done > \"$0\"", marker,
         gate},
        error));
    struct stat status
    {
    };
    EXPECT_EQ(stat(marker.c_str(), &status), -1) << "the program ended before the launch returned";
    std::ofstream(gate).put('\n');

    bool appeared = false;
    for (int i = 0; i < 3000 && !appeared; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream file(marker);
        std::string line;
        appeared = std::getline(file, line) && line == "done";
    }
    EXPECT_TRUE(appeared);

    EXPECT_FALSE(LaunchWithoutWaiting({"/nonexistent/program"}, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(LaunchWithoutWaiting({"no-such-program-on-path-kl"}, error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace klplatform

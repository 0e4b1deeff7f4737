#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/FileDescriptor.h"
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

// The lines of the file at `path` once it appears (the lister renames it into
// place whole); empty after a generous wait.
std::vector<std::string> LinesOnceWritten(const std::string& path)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
    {
        std::ifstream file(path);
        if (file)
        {
            for (std::string line; std::getline(file, line);)
            {
                lines.push_back(line);
            }
            return lines;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

TEST(ChildProcessTest, AStartedProgramHoldsOnlyTheStandardDescriptors)
{
    // What a library might leave behind: a listening socket and a pipe, both
    // opened without close-on-exec, the socket above the lowest free numbers.
    const FileDescriptor listener(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(listener.IsValid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
              0);
    ASSERT_EQ(::listen(listener.Get(), 1), 0);
    const FileDescriptor high(::fcntl(listener.Get(), F_DUPFD, 40));
    ASSERT_TRUE(high.IsValid());
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const FileDescriptor readEnd(ends[0]);
    const FileDescriptor writeEnd(ends[1]);

    const struct
    {
        const char* name;
        bool (*start)(const std::vector<std::string>& argv, int& error);
    } kStarts[] = {
        {"LaunchWithoutWaiting", [](const std::vector<std::string>& argv, int& error)
         { return LaunchWithoutWaiting(argv, error); }},
        {"RunAndCaptureOutput",
         [](const std::vector<std::string>& argv, int& error)
         {
             std::string output;
             int status = 0;
             return RunAndCaptureOutput(argv, output, status, error) && status == 0;
         }},
    };
    kltest::TempDir dir;
    for (const auto& start : kStarts)
    {
        SCOPED_TRACE(start.name);
        const std::string list = dir.File(std::string(start.name) + ".txt");
        int error = 0;
        ASSERT_TRUE(start.start({KL_DESCRIPTOR_LISTER_PATH, list}, error)) << error;
        const std::vector<std::string> open = LinesOnceWritten(list);
        ASSERT_FALSE(open.empty()) << "the program wrote no list";
        for (const std::string& descriptor : open)
        {
            EXPECT_LT(std::stoi(descriptor), 3)
                << "the program inherited descriptor " << descriptor;
        }
    }
}

// Whether the "SigIgn:" line of a process's status holds SIGPIPE.
bool IgnoresSigpipe(const std::string& statusLine)
{
    const std::string::size_type colon = statusLine.find(':');
    const unsigned long long mask = std::stoull(statusLine.substr(colon + 1), nullptr, 16);
    return (mask >> (SIGPIPE - 1)) & 1;
}

// The program ignores SIGPIPE; what it starts must not, or a started
// program's pipeline would go on writing into a reader that went away.
TEST(ChildProcessTest, AStartedProgramGetsTheDefaultActionOfSigpipeBack)
{
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction before
    {
    };
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    kltest::TempDir dir;
    const std::string list = dir.File("launched.txt");
    int error = 0;
    ASSERT_TRUE(LaunchWithoutWaiting(
        {"/bin/sh", "-c", "grep SigIgn /proc/self/status > \"$0.part\" && mv \"$0.part\" \"$0\"",
         list},
        error))
        << error;
    const std::vector<std::string> launched = LinesOnceWritten(list);
    std::string captured;
    int status = 0;
    const bool ran = RunAndCaptureOutput({"/bin/sh", "-c", "grep SigIgn /proc/self/status"},
                                         captured, status, error);
    sigaction(SIGPIPE, &before, nullptr);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_FALSE(IgnoresSigpipe(launched[0])) << launched[0];
    ASSERT_TRUE(ran) << error;
    EXPECT_FALSE(IgnoresSigpipe(captured)) << captured;
}

}  // namespace
}  // namespace klplatform

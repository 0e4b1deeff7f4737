#include "app/utilities/system/ShellTask.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/utilities/system/WorkspaceLockScreen.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace
{

TEST(ShellTaskTest, ReturnsWhatTheCommandPrinted)
{
    struct TaskCase
    {
        const char* command;
        std::optional<std::string> output;
    };
    const TaskCase cases[] = {
        {"true", std::string()},
        {"printf 'one\\ntwo\\n'", std::string("one\ntwo\n")},
        {"echo visible; echo hidden >&2; exit 4", std::string("visible\n")},
        {"printf '\\303\\244'", std::string("\xC3\xA4")},
        {"printf '\\377'", std::nullopt},
    };
    for (const TaskCase& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(ShellTask::RunShellCommand(c.command), c.output);
    }
}

TEST(ShellTaskTest, ACommandVectorIsNotInterpretedByAShell)
{
    EXPECT_EQ(ShellTask::RunCommand({"echo", "$HOME;", "`id`"}), std::string("$HOME; `id`\n"));
    EXPECT_EQ(ShellTask::RunCommand({"/nonexistent/tool"}), std::nullopt);
}

// A stand-in session tool on PATH records how it was asked. It waits for a
// gate file that the test creates only once the lock call returned, so the
// call cannot have waited for the tool.
TEST(WorkspaceLockScreenTest, AsksTheSessionToolToLockAndReturnsAtOnce)
{
    kltest::TempDir bin;
    const std::string record = bin.File("record");
    const std::string gate = bin.File("gate");
    {
        std::ofstream tool(bin.File("loginctl"));
        tool << "#!/bin/sh\nwhile [ ! -e '" << gate << "' ]; do sleep 0.01; done\necho \"$@\" > '"
             << record << "'\n";
    }
    ASSERT_EQ(chmod(bin.File("loginctl").c_str(), 0755), 0);
    kltest::ScopedEnvironment path("PATH", bin.Path() + ":/usr/bin:/bin");

    ASSERT_TRUE(WorkspaceLockScreen::LockScreen());
    std::ofstream(gate).put('\n');
    std::string line;
    for (int i = 0; i < 3000 && line.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream file(record);
        std::getline(file, line);
    }
    EXPECT_EQ(line, "lock-session");

    path.Set(bin.Path() + "/none");
    EXPECT_FALSE(WorkspaceLockScreen::LockScreen());
}

}  // namespace

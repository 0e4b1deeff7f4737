#include "network/ipc/terminal/DesktopProgramLaunch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "platform/files/FileSystem.h"

namespace
{

TEST(DesktopProgramLaunchTest, TheModuleWordFollowsTheEdition)
{
    const struct
    {
        std::uint32_t edition;
        const wchar_t* word;
    } cases[] = {{2, L"PH"},  {3, L"PH"},   {10, L"PM"},  {11, L"PM"},
                 {20, L"PM"}, {4, L"Host"}, {1, L"Full"}, {6, L"Full"}};
    const std::uint32_t before = klhelper::GetEdition();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edition);
        klhelper::SetEdition(c.edition);
        EXPECT_EQ(klnetwork::DesktopModuleWord(), c.word);
    }
    klhelper::SetEdition(before != 0 ? before : 2);
}

TEST(DesktopProgramLaunchTest, TheProgramLiesInHelpersBesideTheExecutable)
{
    EXPECT_EQ(klnetwork::DesktopProgramPath(),
              klplatform::ExecutableDirectory() + "/Helpers/Kolmarinth_Desktop");
}

// The launch starts the program with the terminal server's arguments and
// answers its process ID; one that cannot start gives 0.
TEST(DesktopProgramLaunchTest, TheLaunchAnswersTheStartedProcessID)
{
    klnetwork::CTerminalServer::Environment environment;
    klnetwork::InstallDesktopProgramLaunch(environment);
    ASSERT_TRUE(environment.launch);
    const std::uint32_t processId =
        environment.launch("/bin/sleep", std::vector<std::string>{"30"});
    ASSERT_NE(processId, 0u);
    EXPECT_EQ(::kill(static_cast<pid_t>(processId), 0), 0);
    ::kill(static_cast<pid_t>(processId), SIGKILL);

    EXPECT_EQ(environment.launch("/nonexistent/Kolmarinth_Desktop", {"-IPCport", "1"}), 0u);
}

}  // namespace

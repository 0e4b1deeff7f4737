#include "ipc/launch/ProcessOSX.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "core/text/TextConversion.h"
#include "ipc/IpcLinkMessages.h"
#include "tests/support/Polling.h"
#include "tests/support/ipc/ScriptedIpcService.h"

namespace klhelper
{
namespace
{

using kltest::ScriptedIpcService;

TEST(ProcessOSXTest, TheArgumentLineIsSplitAtEveryBlank)
{
    const std::pair<const wchar_t*, std::vector<std::string>> cases[] = {
        {L"-IPCport 6039 -Module PH", {"-IPCport", "6039", "-Module", "PH"}},
        {L"a  b", {"a", "", "b"}},
        {L"", {""}},
        {L" lead", {"", "lead"}},
        {L"trail ", {"trail", ""}},
    };
    for (const auto& [line, expected] : cases)
    {
        SCOPED_TRACE(ToUtf8(line));
        EXPECT_EQ(ProcessOSX::SplitArgumentLine(line), expected);
    }
}

TEST(ProcessOSXTest, AttachKeepsOnlyTheProcessId)
{
    const auto process = ProcessOSX::Open(7, true, 4242);
    EXPECT_EQ(process->GetProcessId(), 4242);
}

TEST(ProcessOSXTest, AProgramThatCannotStartGivesNoProcessId)
{
    ProcessOSX process;
    EXPECT_EQ(process.Start(L"/nonexistent/program", L"-x"), 0);
    EXPECT_EQ(process.GetProcessId(), 0);
}

bool ProcessEnded(int processId)
{
    // Gone, or a zombie waiting for a parent that is not this process.
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
}

// The desktop process as the terminal server starts it: its command line
// names the service's port and the module; it links as type 4 and ends when
// told to.
TEST(ProcessOSXTest, TheDesktopStandInLinksAndEndsOnTerminate)
{
    auto service = ScriptedIpcService::Create({});
    const std::uint16_t port = service->ListenTcp();
    ProcessOSX desktop;
    const int processId = desktop.Start(Utf8ToWString(KL_DESKTOP_STANDIN_PATH),
                                        L"-IPCport " + std::to_wstring(port) + L" -Module PH");
    ASSERT_GT(processId, 0);
    EXPECT_EQ(desktop.GetProcessId(), processId);
    ASSERT_TRUE(service->WaitForCommand(
        [](const BCommand& command)
        {
            return ScriptedIpcService::OfType(klinterprocessbase::Control_InitIPC)(command) &&
                   command.GetParamUInt(2).second == klinterprocessbase::ProcessTypeDesktop &&
                   command.GetParamUInt(1).second != 0;
        }));
    ASSERT_TRUE(service->WaitForCommand(
        ScriptedIpcService::OfType(klinterprocessbase::Control_IPC_Connected)));
    EXPECT_FALSE(ProcessEnded(processId));

    ASSERT_TRUE(service->Send(BCommand(klinterprocessbase::Control_TerminateProcess, 1, nullptr)));
    EXPECT_TRUE(kltest::WaitUntil([processId] { return ProcessEnded(processId); }));
    if (!ProcessEnded(processId))
    {
        ::kill(processId, SIGKILL);
    }
}

}  // namespace
}  // namespace klhelper

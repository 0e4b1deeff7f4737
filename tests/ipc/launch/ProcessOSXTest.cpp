#include "ipc/launch/ProcessOSX.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <optional>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/text/TextConversion.h"
#include "ipc/IpcLinkMessages.h"
#include "tests/support/Polling.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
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
TEST(ProcessOSXTest, TheDesktopProcessLinksAndEndsOnTerminate)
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

// The service routes the partner's commands of an incoming session to the
// desktop process, so that process runs the partner login: on the session
// start it speaks first with its version and, on the partner's version,
// goes on with its information, both for that session.
TEST(ProcessOSXTest, TheDesktopProcessRunsThePartnerLoginOfAnIncomingSession)
{
    kltest::TempDir home;
    std::optional<kltest::ScopedEnvironment> homeVariable(std::in_place, "KL_HOME", home.Path());
    auto service = ScriptedIpcService::Create({});
    const std::uint16_t port = service->ListenTcp();
    ProcessOSX desktop;
    const int processId = desktop.Start(Utf8ToWString(KL_DESKTOP_STANDIN_PATH),
                                        L"-IPCport " + std::to_wstring(port) + L" -Module PH");
    homeVariable.reset();
    ASSERT_GT(processId, 0);
    ASSERT_TRUE(service->WaitForCommand(
        ScriptedIpcService::OfType(klinterprocessbase::Control_IPC_Connected)));

    constexpr std::uint32_t kSession = 4711;
    BCommand start(1, 2, nullptr);
    start.AddParamUInt(252, kSession);
    start.AddParamUInt(1, 1000002);
    ASSERT_TRUE(service->Send(start));
    const auto forSession = [](std::uint8_t type)
    {
        return [type](const BCommand& command)
        {
            return command.GetParamUChar(BCommand::kParamCommandClass).second == 4 &&
                   command.GetCommandType() == type && command.GetParamUInt(252).second == kSession;
        };
    };
    ASSERT_TRUE(service->WaitForCommand(forSession(53)));
    for (const BCommand& command : service->GetReceived())
    {
        if (forSession(53)(command))
        {
            const ByteArrayTuple version = command.GetParam(1);
            ASSERT_EQ(version.Length(), 12u);
            EXPECT_EQ(std::memcmp(version.Data(), "KL 010.000\0\0", 12), 0);
        }
    }

    BCommand partnerVersion(53, 4, nullptr);
    partnerVersion.AddParamUInt(252, kSession);
    partnerVersion.AddParam(1, "KL 010.000\0\0", 12);
    ASSERT_TRUE(service->Send(partnerVersion));
    EXPECT_TRUE(service->WaitForCommand(forSession(49)));

    ASSERT_TRUE(service->Send(BCommand(klinterprocessbase::Control_TerminateProcess, 1, nullptr)));
    EXPECT_TRUE(kltest::WaitUntil([processId] { return ProcessEnded(processId); }));
    if (!ProcessEnded(processId))
    {
        ::kill(processId, SIGKILL);
    }
}

}  // namespace
}  // namespace klhelper

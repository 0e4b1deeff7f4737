#include <gtest/gtest.h>

#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/support/LogFileCapture.h"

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
// the retry that finds the console brings the records up to date. (A
// desktop process registers: an interface would name the console itself.)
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

    records.ProcessConnected(4000, 501, 4, {});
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

// Only the logon, logoff, lock and unlock events are reported, to the
// session's interface and desktop.
TEST_F(IpcServerTest, StatusEventsReachTheSessionsProcessesOnlyForTheFourReportedEvents)
{
    StartServer();
    auto gui = Registered(2, 501);
    auto desktop = Registered(4, 501);
    const struct
    {
        int event;
        bool reported;
    } cases[] = {{0, false}, {4, false}, {5, true}, {6, true}, {7, true}, {8, true}, {9, false}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.event);
        terminalServer->SetLastSessionEvent(501, test.event);
        terminalServer->SendStatusInfo(501, true, true);
        for (auto* peer : {gui.get(), desktop.get()})
        {
            ASSERT_TRUE(peer->SendControl(64));
            ASSERT_TRUE(peer->ReceiveUntil(1, 64));
            std::vector<std::uint32_t> events;
            for (const klhelper::BCommand& arrived : peer->Arrived())
            {
                if (arrived.GetCommandType() == klhelper::ipccontrol::sessionstatus::kType)
                {
                    events.push_back(
                        arrived.GetParamUInt(klhelper::ipccontrol::sessionstatus::kEvent).second);
                }
            }
            EXPECT_EQ(events, test.reported ? std::vector<std::uint32_t>{std::uint32_t(test.event)}
                                            : std::vector<std::uint32_t>{});
            peer->ClearArrived();
        }
    }
}

// A desktop start for a numeric ID needs the console user's record; without
// it the failure is logged with the records, and the application's own
// interface (another user's) says in a box that the desktop did not start.
TEST_F(IpcServerTest, ADesktopStartWithoutTheConsolesRecordFailsAndDumpsTheRecords)
{
    StartServer();
    auto gui = Registered(2, 501);
    gui->ClearArrived();
    consoleSession = 502;
    LogFileCapture log;
    EXPECT_EQ(terminalServer->StartDesktopProcess(42), -1);
    EXPECT_TRUE(
        log.Contains("CTerminalServer::StartDesktopProcess(): External connection failed "
                     "for ID 42"));
    EXPECT_TRUE(log.Contains("SessionID=501"));
    EXPECT_TRUE(launchedArguments.empty());
    const auto box = gui->ReceiveUntil(1, 4);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetParamString(19).second, L"IDS_DESKTOP_START_FAILED");
}

// A desktop program that does not start leaves the session without its
// screen: the interface of the console's session shows why, in a box.
TEST_F(IpcServerTest, AFailedDesktopLaunchShowsTheConsolesInterfaceABox)
{
    StartServer();
    auto gui = Registered(2, 501);
    gui->ClearArrived();
    launchPid = 0;
    EXPECT_EQ(terminalServer->StartDesktopProcess(42), -1);
    const auto box = gui->ReceiveUntil(1, 4);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetParamString(19).second, L"IDS_DESKTOP_START_FAILED");
    EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));
}

// A desktop program that starts and ends before it registers (a library
// missing, a crash at start) is told like one that did not start, and the
// sessions waiting for it end with the reason their partner reads as "not
// taken"; one that registered is the link's to report.
TEST_F(IpcServerTest, ADesktopProcessEndingBeforeItRegistersClosesItsSessionsWithABox)
{
    StartServer();
    auto gui = Registered(2, 501);
    gui->ClearArrived();
    launchPid = 4200;
    EXPECT_EQ(terminalServer->StartDesktopProcess(42), 501);
    ASSERT_TRUE(EndWatchedProcess(4200));
    const auto box = gui->ReceiveUntil(1, 4);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetParamString(19).second, L"IDS_DESKTOP_START_FAILED");
    EXPECT_EQ(
        ClosedOSSessions(),
        (std::vector<std::pair<int, int>>{{501, int(klhelper::sessionend::kReasonNotTaken)}}));
    EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));

    launchPid = 4300;
    EXPECT_EQ(terminalServer->StartDesktopProcess(42), 501);
    terminalServer->ProcessConnected(4300, 501, klhelper::ipclink::ProcessTypeDesktop, {});
    EXPECT_FALSE(EndWatchedProcess(4300));
    EXPECT_EQ(ClosedOSSessions().size(), 1u);
    EXPECT_TRUE(terminalServer->IsDesktopProcessRunning(501));
}

// Root without a logind seat has no console user of its own: the desktop
// starts in the session of the interface that registered (root's, 0), and
// once that interface has ended nothing stands for the console any more.
TEST_F(IpcServerTest, WithoutAConsoleUserTheRegisteredInterfacesSessionTakesTheDesktop)
{
    StartServer();
    consoleSession = -1;
    auto gui = Registered(2, 0, 4100);
    EXPECT_EQ(terminalServer->GetConsoleSession(), 0);
    EXPECT_EQ(terminalServer->StartDesktopProcess(42), 0);
    EXPECT_FALSE(launchedArguments.empty());

    terminalServer->ProcessTerminated(4100);
    EXPECT_EQ(terminalServer->GetConsoleSession(), -1);
    launchedArguments.clear();
    EXPECT_EQ(terminalServer->StartDesktopProcess(43), -1);
    EXPECT_TRUE(launchedArguments.empty());
}

// The desktop process that the network side tells to end (its sessions are
// over) takes a moment to go. A session of its user that starts meanwhile
// gets a desktop process of its own, and the told process's link breaking
// as it goes (a reset may take its goodbye with it) ends none of the
// sessions, which are newer than that process.
TEST_F(IpcServerTest, ADesktopProcessToldToEndIsNotJoinedAndItsBreakingLinkEndsNoSession)
{
    StartServer();
    auto gui = Registered(klhelper::ipclink::ProcessTypeInterface, 501);
    auto desktop = Registered(klhelper::ipclink::ProcessTypeDesktop, 501, 4100);
    ASSERT_TRUE(terminalServer->IsDesktopProcessRunning(501));
    klhelper::BCommand terminate(klhelper::ipclink::Control_TerminateProcess,
                                 klhelper::ipclink::ClassControl, nullptr);
    server->SendToProcesses(terminate, klhelper::ipclink::ProcessTypeDesktop, 501, true);
    ASSERT_TRUE(desktop->ReceiveUntil(klhelper::ipclink::ClassControl,
                                      klhelper::ipclink::Control_TerminateProcess));
    EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));

    launchPid = 4200;
    EXPECT_EQ(terminalServer->StartDesktopProcess(42), 501);
    EXPECT_FALSE(launchedArguments.empty());
    EXPECT_EQ(terminalServer->GetProcessID(501, klhelper::ipclink::ProcessTypeDesktop), 4200u);

    ASSERT_TRUE(desktop->SendRaw(kBrokenIpcFrame));
    EXPECT_TRUE(gui->ReceiveUntil(klhelper::ipclink::ClassControl,
                                  klhelper::ipclink::Control_DisconnectIPC));
    // The connector leaves its server after the server has judged its end.
    ASSERT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
    EXPECT_EQ(TimerCount(), 0u);
    {
        std::lock_guard<std::mutex> lock(neighbours->mutex);
        EXPECT_TRUE(neighbours->ended.empty());
        EXPECT_TRUE(neighbours->sharedEnded.empty());
    }
    EXPECT_TRUE(terminalServer->IsDesktopProcessRunning(501));
    EXPECT_EQ(terminalServer->GetProcessID(501, klhelper::ipclink::ProcessTypeDesktop), 4200u);
}

// A desktop process that goes without being told to, whether its link
// closes (as a killed process's does) or breaks, ends the sessions it
// served with the reason the partner reads as "not taken", and its user's
// interface says in a box that it ended; the sessions of that user's own
// interface are not ended for it. Without such a session nothing is said.
TEST_F(IpcServerTest, ADesktopProcessGoneUntoldEndsTheSessionsItServedWithABox)
{
    const struct
    {
        const char* name;
        bool closed;
        bool served;
    } cases[] = {{"closed", true, true}, {"broken", false, true}, {"serving none", true, false}};
    StartServer();
    auto gui = Registered(klhelper::ipclink::ProcessTypeInterface, 501);
    std::uint32_t processId = 4100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(neighbours->mutex);
            neighbours->sharedEnded.clear();
            neighbours->hasSharedSessions = c.served;
        }
        auto desktop = Registered(klhelper::ipclink::ProcessTypeDesktop, 501, ++processId);
        gui->ClearArrived();
        if (c.closed)
        {
            desktop->Close();
        }
        else
        {
            ASSERT_TRUE(desktop->SendRaw(kBrokenIpcFrame));
        }
        ASSERT_TRUE(gui->ReceiveUntil(klhelper::ipclink::ClassControl,
                                      klhelper::ipclink::Control_DisconnectIPC));
        ASSERT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
        {
            std::lock_guard<std::mutex> lock(neighbours->mutex);
            EXPECT_EQ(neighbours->sharedEnded,
                      (std::vector<std::pair<int, int>>{
                          {501, int(klhelper::sessionend::kReasonProcessGone)}}));
            EXPECT_TRUE(neighbours->ended.empty());
        }
        // The box comes before the answer to a later command, if at all.
        ASSERT_TRUE(gui->SendControl(64));
        ASSERT_TRUE(gui->ReceiveUntil(klhelper::ipclink::ClassControl, 64));
        bool told = false;
        for (const klhelper::BCommand& arrived : gui->Arrived())
        {
            told = told || arrived.GetParamString(19).second == L"IDS_DESKTOP_PROCESS_ENDED";
        }
        EXPECT_EQ(told, c.served);
        EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));
    }
}

// A desktop process started for a session that ended before the process
// linked is told to end once it links: until then it no longer counts as
// running, not even once it registers, and its end is no failed start.
TEST_F(IpcServerTest, ADesktopProcessToldToEndBeforeItLinksStaysOnItsWayOut)
{
    StartServer();
    auto gui = Registered(klhelper::ipclink::ProcessTypeInterface, 501);
    gui->ClearArrived();
    const auto startAndTellToEnd = [&](std::uint32_t processId)
    {
        launchPid = processId;
        EXPECT_EQ(terminalServer->StartDesktopProcess(42), 501);
        EXPECT_EQ(terminalServer->GetProcessID(501, klhelper::ipclink::ProcessTypeDesktop),
                  processId);
        klhelper::BCommand terminate(klhelper::ipclink::Control_TerminateProcess,
                                     klhelper::ipclink::ClassControl, nullptr);
        EXPECT_FALSE(
            server->SendToProcesses(terminate, klhelper::ipclink::ProcessTypeDesktop, 501, false));
        EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));
    };

    startAndTellToEnd(4300);
    ASSERT_TRUE(EndWatchedProcess(4300));
    EXPECT_TRUE(ClosedOSSessions().empty());
    EXPECT_EQ(terminalServer->GetProcessID(501, klhelper::ipclink::ProcessTypeDesktop), 0u);

    // One that links takes the order once it says it is connected, and its
    // link breaking then ends no session either.
    startAndTellToEnd(4400);
    auto desktop = Registered(klhelper::ipclink::ProcessTypeDesktop, 501, 4400);
    EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));
    ASSERT_TRUE(desktop->SendControl(klhelper::ipclink::Control_IPC_Connected));
    ASSERT_TRUE(desktop->ReceiveUntil(klhelper::ipclink::ClassControl,
                                      klhelper::ipclink::Control_TerminateProcess));
    ASSERT_TRUE(desktop->SendRaw(kBrokenIpcFrame));
    ASSERT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
    EXPECT_EQ(TimerCount(), 0u);
    // No box told the user of a failed start.
    ASSERT_TRUE(gui->SendControl(64));
    ASSERT_TRUE(gui->ReceiveUntil(klhelper::ipclink::ClassControl, 64));
    for (const klhelper::BCommand& arrived : gui->Arrived())
    {
        EXPECT_NE(arrived.GetParamString(19).second, L"IDS_DESKTOP_START_FAILED");
    }
}

}  // namespace
}  // namespace kltest

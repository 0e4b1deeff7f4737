#include <gtest/gtest.h>

#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/IpcSessionManagerCommands.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "tests/network/ipc/IpcServerFixture.h"

namespace kltest
{
namespace
{

using klhelper::BCommand;
constexpr auto kQuiet = std::chrono::milliseconds(200);

BCommand SessionCommand(std::uint8_t commandClass, std::uint8_t type, std::uint32_t sessionId)
{
    BCommand command(type, commandClass, nullptr);
    command.AddParamUInt(252, sessionId);
    command.AddParamUInt(253, 1);
    return command;
}

TEST_F(IpcServerTest, AMixedMaskIsForwardedInTheSendersSessionAndHandledHere)
{
    StartServer();
    auto desktop = Registered(4, 501);
    auto otherDesktop = Registered(4, 502);
    auto gui = Registered(2, 501);
    // Echo to mask 5: the desktop of 501 gets a copy, the network side answers.
    ASSERT_TRUE(gui->SendControl(53, 5));
    EXPECT_TRUE(desktop->ReceiveUntil(1, 53));
    const auto echo = gui->ReceiveUntil(1, 53);
    ASSERT_TRUE(echo);
    EXPECT_TRUE(echo->GetParamBool(1).second);
    EXPECT_FALSE(otherDesktop->ReceiveUntil(1, 53, kQuiet));
    // An echo answer (parameter 1 present) is not answered.
    BCommand answer;
    const std::uint8_t yes = 1;
    answer.AddParam(1, &yes, 1);
    ASSERT_TRUE(gui->SendControl(53, 1, answer));
    EXPECT_FALSE(gui->ReceiveUntil(1, 53, kQuiet));
}

TEST_F(IpcServerTest, ARegistrationWithATargetMaskIsForwardedOnceItsSessionIsKnown)
{
    StartServer();
    auto desktop = Registered(4, 501);
    IpcTestPeer gui;
    ASSERT_TRUE(gui.Connect(server->GetIPCPort()));
    ASSERT_TRUE(gui.Authenticate());
    // Before registration the session is unknown: handled, not forwarded.
    ASSERT_TRUE(gui.SendControl(53, 5));
    EXPECT_TRUE(gui.ReceiveUntil(1, 53));
    BCommand init;
    init.AddParamUInt(1, 9999);
    init.AddParamUInt(2, 2);
    init.AddParam(9, std::wstring(L"10"));
    init.AddParam(10, std::wstring(L"0"));
    init.AddParam(11, std::wstring(L"41404"));
    init.AddParamUInt(108, 501);
    ASSERT_TRUE(gui.SendControl(1, 5, init));
    const auto forwarded = desktop->ReceiveUntil(1, 1);
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->GetParamUInt(1).second, 9999u);
    EXPECT_EQ(desktop->ReceiveUntil(1, 53, kQuiet), std::nullopt);
}

TEST_F(IpcServerTest, QueuedCommandsWaitForTheirProcessTypeAndConnectedNotice)
{
    StartServer();
    BCommand forInterface(70, 3, nullptr);
    EXPECT_FALSE(server->SendToProcesses(forInterface, 2, 501, false));
    EXPECT_TRUE(forInterface.HasParam(255));
    auto gui = Registered(2, 501);
    EXPECT_EQ(server->GetQueuedCommandCount(501), 1u);
    // Nothing before Control_IPC_Connected.
    EXPECT_FALSE(gui->ReceiveUntil(3, 70, kQuiet));
    ASSERT_TRUE(gui->SendControl(60));
    EXPECT_TRUE(gui->ReceiveUntil(3, 70));
    EXPECT_TRUE(WaitUntil([&] { return server->GetQueuedCommandCount(501) == 0; }));

    // Mask 6 with only an interface: the desktop's part waits.
    BCommand both(71, 3, nullptr);
    EXPECT_FALSE(server->SendToProcesses(both, 6, 501, false));
    EXPECT_TRUE(gui->ReceiveUntil(3, 71));
    EXPECT_EQ(server->GetQueuedCommandCount(501), 1u);
    auto desktop = Registered(4, 501);
    ASSERT_TRUE(desktop->SendControl(60));
    EXPECT_TRUE(desktop->ReceiveUntil(3, 71));
    EXPECT_TRUE(WaitUntil([&] { return server->GetQueuedCommandCount(501) == 0; }));

    // Everything delivered, or no queueing asked for, or every session: true.
    BCommand delivered(72, 3, nullptr);
    EXPECT_TRUE(server->SendToProcesses(delivered, 2, 501, false));
    BCommand none(73, 3, nullptr);
    EXPECT_TRUE(server->SendToProcesses(none, 2, 777, true));
    EXPECT_TRUE(server->SendToProcesses(none, 2, -1, false));
    // The registration's own commands are never queued.
    BCommand response(2, 1, nullptr);
    EXPECT_TRUE(server->SendToProcesses(response, 2, 777, false));
    EXPECT_EQ(server->GetQueuedCommandCount(777), 0u);
}

// The OS session that a shared remote-controlled session belongs to follows
// the user: type 31 moves the sessions and closes the others, a desktop that
// finished its start-up only moves them. An interface's notice moves nothing.
TEST_F(IpcServerTest, DesktopSwitchesFollowTheSessionManagerAndAStartedDesktop)
{
    StartServer();
    auto gui = Registered(2, 501);
    auto desktop = Registered(4, 502);
    ASSERT_TRUE(gui->SendControl(60));
    ASSERT_TRUE(desktop->SendControl(60));
    ASSERT_TRUE(WaitUntil([&] { return neighbours->DesktopSwitchCount() == 1; }));
    namespace switchdesktop = klhelper::ipcsessionmanager::switchdesktop;
    BCommand switchTo(switchdesktop::kType, klhelper::ipclink::ClassSessionManager, nullptr);
    switchTo.AddParamUInt(switchdesktop::kOsSession, 503);
    switchTo.AddParamUInt(klhelper::ipclink::ParamTargetMask, 1);
    ASSERT_TRUE(gui->Send(switchTo));
    ASSERT_TRUE(WaitUntil([&] { return neighbours->DesktopSwitchCount() == 2; }));
    // The echo answered after both: nothing else was switched.
    ASSERT_TRUE(gui->SendControl(53));
    ASSERT_TRUE(gui->ReceiveUntil(1, 53));
    std::lock_guard<std::mutex> lock(neighbours->mutex);
    EXPECT_EQ(neighbours->desktopSwitches,
              (std::vector<std::array<int, 3>>{{-1, 502, 0}, {-1, 503, 1}}));
}

// Auto-lock is set from the session only while exactly one remote-control
// session of the sender's OS session is registered with the connection guard.
TEST_F(IpcServerTest, AutoLockIsWrittenOnlyWithExactlyOneRemoteControlSession)
{
    StartServer();
    auto gui = Registered(2, 9601);
    auto autoLock = [&](bool value)
    {
        namespace autolock = klhelper::ipcsessionmanager::autolock;
        BCommand command(autolock::kType, klhelper::ipclink::ClassSessionManager, nullptr);
        const std::uint8_t flag = value ? 1 : 0;
        command.AddParam(autolock::kLockOnSessionEnd, &flag, 1);
        command.AddParamUInt(klhelper::ipclink::ParamTargetMask, 1);
        ASSERT_TRUE(gui->Send(command));
        // The echo comes after the command was handled.
        ASSERT_TRUE(gui->SendControl(53));
        ASSERT_TRUE(gui->ReceiveUntil(1, 53));
    };
    const auto guard = klnetwork::CConnectionGuard::GetInstance();
    klnetwork::GuardTicket first;
    klnetwork::GuardTicket second;
    klnetwork::GuardTicket elsewhere;
    ASSERT_TRUE(guard->RegisterIncomingRemoteControl(9602, elsewhere));
    autoLock(true);
    EXPECT_FALSE(settings->GetBool(L"AutoLockOnSessionEnd"));
    ASSERT_TRUE(guard->RegisterIncomingRemoteControl(9601, first));
    autoLock(true);
    EXPECT_TRUE(settings->GetBool(L"AutoLockOnSessionEnd"));
    ASSERT_TRUE(guard->RegisterIncomingRemoteControl(9601, second));
    autoLock(false);
    EXPECT_TRUE(settings->GetBool(L"AutoLockOnSessionEnd"));
    guard->Release(9601, second);
    autoLock(false);
    EXPECT_FALSE(settings->GetBool(L"AutoLockOnSessionEnd"));
    guard->Release(9601, first);
    guard->Release(9602, elsewhere);
}

TEST_F(IpcServerTest, ATerminateQueuedForTheStartedDesktopGoesToThatProcessOnly)
{
    StartServer();
    auto gui = Registered(2, 501);
    // Without a known desktop the command is not kept.
    BCommand early(12, 1, nullptr);
    EXPECT_TRUE(server->SendToProcesses(early, 4, 501, false));
    EXPECT_EQ(server->GetQueuedCommandCount(501), 0u);

    ASSERT_EQ(terminalServer->StartDesktopInSession(501), 501);
    EXPECT_EQ(launchedArguments,
              (std::vector<std::string>{"-IPCport", std::to_string(server->GetIPCPort()), "-Module",
                                        "PH"}));
    BCommand terminate(12, 1, nullptr);
    EXPECT_FALSE(server->SendToProcesses(terminate, 4, 501, false));
    auto stranger = Registered(4, 501, 778);
    ASSERT_TRUE(stranger->SendControl(60));
    EXPECT_FALSE(stranger->ReceiveUntil(1, 12, kQuiet));
    auto started = Registered(4, 501, 777);
    ASSERT_TRUE(started->SendControl(60));
    EXPECT_TRUE(started->ReceiveUntil(1, 12));
}

TEST_F(IpcServerTest, SessionQueuesAreCappedAndRefusalsKeepTheQueue)
{
    maxQueued = 3;
    StartServer();
    for (int i = 0; i < 3; ++i)
    {
        BCommand command(70, 3, nullptr);
        EXPECT_FALSE(server->SendToProcesses(command, 2, 600, false));
    }
    BCommand refused(70, 3, nullptr);
    EXPECT_TRUE(server->SendToProcesses(refused, 2, 600, false));
    EXPECT_EQ(server->GetQueuedCommandCount(600), 3u);

    // Dropping a network session's entries keeps the bits of running types.
    BCommand forSession(80, 4, nullptr);
    forSession.AddParamUInt(252, 44);
    server->QueueCommandForSession(forSession, 601, 6, 0);
    server->DropQueuedSessionCommands(601, 44);
    EXPECT_EQ(server->GetQueuedCommandCount(601), 0u);
}

// Session-bound classes reach a session only from its own OS session; type
// 255 passes between sessions.
TEST_F(IpcServerTest, SessionCommandsOfAForeignOSSessionAreDropped)
{
    auto session = std::make_shared<RecordingSession>(502);
    neighbours->sessions[44] = session;
    StartServer();
    auto gui = Registered(2, 501);
    auto own = Registered(2, 502);
    struct Case
    {
        std::uint8_t commandClass;
        std::uint8_t type;
        bool fromOwnSession;
        bool handled;
    };
    const Case cases[] = {
        {4, 10, false, false}, {4, 255, false, true}, {12, 10, false, false},
        {6, 10, false, false}, {8, 10, false, false}, {2, 50, false, false},
        {4, 10, true, true},   {6, 10, true, true},   {2, 50, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "class " << int(c.commandClass) << " type "
                                        << int(c.type) << (c.fromOwnSession ? " own" : " foreign"));
        const std::size_t before = session->Count();
        IpcTestPeer& sender = c.fromOwnSession ? *own : *gui;
        ASSERT_TRUE(sender.Send(SessionCommand(c.commandClass, c.type, 44)));
        // An echo after it shows that the server has read it.
        ASSERT_TRUE(sender.SendControl(53));
        ASSERT_TRUE(sender.ReceiveUntil(1, 53));
        EXPECT_EQ(session->Count(), before + (c.handled ? 1 : 0));
    }
    // An unknown session is dropped without harm.
    ASSERT_TRUE(gui->Send(SessionCommand(4, 10, 45)));
    ASSERT_TRUE(gui->SendControl(53));
    EXPECT_TRUE(gui->ReceiveUntil(1, 53));
}

TEST_F(IpcServerTest, ControlCommandTable)
{
    StartServer();
    auto gui = Registered(2, 501);
    auto desktop = Registered(4, 501);
    auto request = [&](IpcTestPeer& peer, std::uint8_t type, BCommand command)
    {
        EXPECT_TRUE(peer.SendControl(type, 1, std::move(command)));
        return peer.ReceiveUntil(1, type);
    };
    auto block = [&](std::int32_t id, bool query, std::uint32_t a, std::uint32_t b, std::int32_t c,
                     bool remove)
    {
        BCommand command;
        command.AddParamUInt(1, static_cast<std::uint32_t>(id));
        const std::uint8_t q = query ? 1 : 0;
        command.AddParam(4, &q, 1);
        command.AddParamUInt(2, a);
        command.AddParamUInt(3, b);
        command.AddParamUInt(6, static_cast<std::uint32_t>(c));
        const std::uint8_t r = remove ? 1 : 0;
        command.AddParam(5, &r, 1);
        return command;
    };
    // Block information: create, add, query, remove, query.
    gui->SendControl(46, 1, block(1, false, 1, 0, 5, false));
    gui->SendControl(46, 1, block(1, false, 1, 0, 5, false));
    auto values = request(*gui, 46, block(1, true, 0, 0, 0, false));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->GetParamUInt(2).second, 2u);
    EXPECT_EQ(values->GetParamUInt(3).second, 0u);
    EXPECT_EQ(values->GetParamUInt(6).second, 5u);
    EXPECT_TRUE(values->HasParam(250));
    gui->SendControl(46, 1, block(1, false, 0, 0, 0, true));
    values = request(*gui, 46, block(1, true, 0, 0, 0, false));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->GetParamUInt(2).second, 0u);
    EXPECT_EQ(values->GetParamUInt(6).second, 0u);

    // Session count.
    const auto count = request(*gui, 64, BCommand());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetParamUInt(1).second, 7u);

    // Proxy information while offline: the stored settings; the password
    // only for the interface.
    settings->SetProperty(L"Proxy_Type", 2, true, klhelper::ChangedByUser);
    settings->SetProperty(L"Proxy_IP", std::wstring(L"10.0.0.1:3128"), true,
                          klhelper::ChangedByUser);
    settings->SetProperty(L"ProxyUsername", std::wstring(L"proxyuser"), true,
                          klhelper::ChangedByUser);
    settings->SetProperty(L"ProxyPasswordAES", std::wstring(L"secret"), true,
                          klhelper::ChangedByUser);
    BCommand ask;
    ask.AddParamUInt(1, 0);
    const auto proxy = request(*gui, 47, ask);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->GetParamUInt(2).second, 2u);
    EXPECT_EQ(proxy->GetParamString(3).second, L"10.0.0.1:3128");
    EXPECT_EQ(proxy->GetParamString(4).second, L"proxyuser");
    EXPECT_EQ(proxy->GetParamString(5).second, L"secret");
    const auto forDesktop = request(*desktop, 47, ask);
    ASSERT_TRUE(forDesktop);
    EXPECT_EQ(forDesktop->GetParamString(5).second, L"");

    // Root-only actions: refused for a non-root peer (the server's own
    // user), done for root.
    peerUser = 501;
    auto userGui = Registered(2, 501);
    peerUser = 0;
    BCommand install;
    install.AddParam(1, std::wstring(L"/tmp/package"));
    userGui->SendControl(113, 1, install);
    ASSERT_TRUE(request(*userGui, 64, BCommand()));
    gui->SendControl(113, 1, install);
    BCommand write;
    write.AddParam(1, std::wstring(L"/tmp/file"));
    write.AddParam(2, std::wstring(L"text"));
    gui->SendControl(115, 1, write);
    ASSERT_TRUE(request(*gui, 64, BCommand()));
    std::lock_guard<std::mutex> lock(neighbours->mutex);
    EXPECT_EQ(neighbours->rootActions,
              (std::vector<std::wstring>{L"install /tmp/package", L"write /tmp/file"}));
}

TEST_F(IpcServerTest, ProxyDialogsAndMessageBoxesReachTheConsoleInterface)
{
    klnetwork::IpcProxyInfo inUse;
    inUse.type = 2;
    inUse.host = L"proxy.example";
    inUse.port = 8080;
    bool online = true;
    std::vector<klnetwork::IpcProxyInfo> stored;
    StartServer();
    // The options are fixed at creation: a second server with the proxy.
    server->Stop();
    klnetwork::CInterProcessNetwork::Options options;
    options.settings = settings;
    options.neighbours = neighbours;
    options.terminalServer = terminalServer;
    options.isRoot = [] { return false; };
    options.peerOwner = [](const klhelper::CProcessConnector&) {
        return std::optional<klplatform::SocketOwner>(klplatform::SocketOwner{0, 0});
    };
    options.processHoldsSocket = [](int, std::uint64_t) { return true; };
    options.goOnline = [] {};
    options.goOffline = [] {};
    options.getProxy = [&](klnetwork::IpcProxyInfo& proxy)
    {
        proxy = inUse;
        return online;
    };
    options.updateProxy = [&](const klnetwork::IpcProxyInfo& proxy) { stored.push_back(proxy); };
    server = klnetwork::CInterProcessNetwork::Create(options);
    terminalServer->SetIpcServer(server);
    server->Start(0);

    // No interface in the console session: answered at once with false.
    std::vector<bool> answers;
    server->ShowProxyDialog(L"credentials", [&](bool accepted, const klnetwork::IpcProxyInfo&)
                            { answers.push_back(accepted); });
    EXPECT_EQ(answers, std::vector<bool>{false});

    auto gui = Registered(2, 501);
    ASSERT_TRUE(gui->SendControl(60));
    std::mutex mutex;
    std::vector<std::wstring> received;
    for (int i = 0; i < 2; ++i)
    {
        server->ShowProxyDialog(L"credentials",
                                [&](bool accepted, const klnetwork::IpcProxyInfo& proxy)
                                {
                                    std::lock_guard<std::mutex> lock(mutex);
                                    received.push_back(accepted ? proxy.user : L"refused");
                                });
    }
    const auto dialog = gui->ReceiveUntil(1, 14);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetParamString(1).second, L"proxy.example:8080");
    EXPECT_EQ(dialog->GetParamString(6).second.size(), 15u);
    BCommand answer;
    answer.AddParamUInt(3, 1);
    answer.AddParam(4, std::wstring(L"alice"));
    answer.AddParam(5, std::wstring(L"pw"));
    ASSERT_TRUE(gui->SendControl(14, 1, answer));
    ASSERT_TRUE(gui->SendControl(14, 1, answer));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            return received.size() == 2;
        }));
    ASSERT_TRUE(gui->SendControl(53));
    ASSERT_TRUE(gui->ReceiveUntil(1, 53));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(received, (std::vector<std::wstring>{L"alice", L"alice"}));
    }
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].password, L"pw");

    // Message boxes: parameter 19 the caption, 18 the text.
    server->ShowMessageBox(L"IDS_CAPTION", L"IDS_TEXT", 501, 9);
    const auto box = gui->ReceiveUntil(1, 4);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetParamString(19).second, L"IDS_CAPTION");
    EXPECT_EQ(box->GetParamString(18).second, L"IDS_TEXT");
    EXPECT_EQ(box->GetParamUInt(17).second, 9u);
    server->ShowMessageBox(L"IDS_CAPTION", L"IDS_TEXT", 999, 9);
    EXPECT_EQ(server->GetQueuedCommandCount(999), 0u);

    // Offline: the caller is answered with false at once.
    online = false;
    answers.clear();
    server->ShowProxyDialog(L"credentials", [&](bool accepted, const klnetwork::IpcProxyInfo&)
                            { answers.push_back(accepted); });
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(IpcServerTest, ALostInterfaceIsAnnouncedToItsSessionsOtherProcesses)
{
    StartServer();
    auto desktop = Registered(4, 501);
    auto gui = Registered(2, 501);
    gui->Close();
    const auto disconnect = desktop->ReceiveUntil(1, 22);
    ASSERT_TRUE(disconnect);
    EXPECT_EQ(disconnect->GetParamUInt(2).second, 2u);
    const std::uint32_t reason = disconnect->GetParamUInt(1).second;
    EXPECT_TRUE(reason == 5 || reason == 6);
    EXPECT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
}

TEST_F(IpcServerTest, ABrokenDesktopEndsItsSessionsAfterTheDelayUnlessActiveAgain)
{
    StartServer();
    auto gui = Registered(2, 502);
    auto desktop = Registered(4, 502);
    ASSERT_TRUE(desktop->SendRaw(kBrokenIpcFrame));
    const auto disconnect = gui->ReceiveUntil(1, 22);
    ASSERT_TRUE(disconnect);
    EXPECT_EQ(disconnect->GetParamUInt(1).second, 6u);
    EXPECT_EQ(disconnect->GetParamString(7).second, L"ReadFailed");
    EXPECT_EQ(disconnect->GetParamUInt(2).second, 4u);
    ASSERT_TRUE(WaitUntil([&] { return TimerCount() == 1; }));
    EXPECT_EQ(timerDelays[0], std::chrono::milliseconds(5000));
    EXPECT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
    // A second break within the wait restarts it; the first timer is gone.
    auto again = Registered(4, 502);
    ASSERT_TRUE(again->SendRaw(kBrokenIpcFrame));
    ASSERT_TRUE(WaitUntil([&] { return TimerCount() == 2; }));
    // The session became active in the meantime: nothing is ended.
    auto active = Registered(4, 502);
    server->SetProcessSessionActive(502, 4, true);
    FireTimer();
    {
        std::lock_guard<std::mutex> lock(neighbours->mutex);
        EXPECT_TRUE(neighbours->ended.empty());
    }
    server->SetProcessSessionActive(502, 4, false);
    FireTimer();
    {
        std::lock_guard<std::mutex> lock(neighbours->mutex);
        EXPECT_EQ(neighbours->ended, (std::vector<std::pair<int, int>>{{502, 12}}));
        neighbours->ended.clear();
    }

    // A broken interface makes the session's other processes terminate and
    // ends its network sessions at once.
    ASSERT_TRUE(gui->SendRaw(kBrokenIpcFrame));
    EXPECT_TRUE(active->ReceiveUntil(1, 12));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(neighbours->mutex);
            return neighbours->ended == std::vector<std::pair<int, int>>{{502, 12}};
        }));
}

TEST_F(IpcServerTest, ANeverAuthenticatedConnectionLeavesQuietly)
{
    StartServer();
    auto gui = Registered(2, 503);
    {
        IpcTestPeer stranger;
        ASSERT_TRUE(stranger.Connect(server->GetIPCPort()));
        ASSERT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 2; }));
    }
    EXPECT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
    EXPECT_FALSE(gui->ReceiveUntil(1, 22, kQuiet));
}

}  // namespace
}  // namespace kltest

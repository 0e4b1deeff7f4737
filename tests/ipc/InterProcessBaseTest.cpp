#include "ipc/InterProcessBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/text/ClientBaseText.h"
#include "core/io/CIntraProcessConnectorServer.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "ipc/InterProcessGUI.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ipc/RecordingIpcHandler.h"
#include "tests/support/ipc/ScriptedIpcService.h"
#include "transport/base/TransportClock.h"

namespace klinterprocessbase
{
namespace
{

using klhelper::BCommand;
using kltest::RecordingIpcHandler;
using kltest::ScriptedIpcService;
using Received = std::vector<BCommand>;

constexpr std::uint8_t kProbeType = 200;

// The interface's end with the operations the tests drive made reachable.
class TestLink : public klgui::InterProcessGUI
{
public:
    TestLink() : InterProcessGUI(kProcessType, nullptr) {}
    using InterProcessBase::Disconnect;
    void TerminateProcess() override { ++terminations; }
    std::atomic<int> terminations{0};
};

std::shared_ptr<TestLink> MakeLink()
{
    auto link = std::make_shared<TestLink>();
    return link;
}

std::vector<int> Types(const Received& commands)
{
    std::vector<int> types;
    for (const BCommand& command : commands)
    {
        types.push_back(command.GetCommandType());
    }
    return types;
}

std::uint32_t UInt(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).second;
}

BCommand Probe(std::uint8_t type = kProbeType, std::uint8_t commandClass = ClassControl)
{
    return BCommand(type, commandClass, nullptr);
}

class LinkTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        klgui::InterProcessGUI::SetIntraProcessServerSource(nullptr);
        if (m_link)
        {
            m_link->Disconnect(ReasonUserEnd);
        }
        if (m_service)
        {
            m_service->CloseConnections();
        }
    }

    // Links m_link to a scripted service in this process.
    void LinkInProcess(ScriptedIpcService::Script script = {})
    {
        m_service = ScriptedIpcService::Create(script);
        const auto server = m_service->GetIntraProcessServer();
        klgui::InterProcessGUI::SetIntraProcessServerSource([server] { return server; });
        m_link->ConnectIntraProcess();
    }

    std::shared_ptr<RecordingIpcHandler> Handle(CommandMap commands,
                                                RecordingIpcHandler::Answer answer = nullptr)
    {
        auto handler =
            std::make_shared<RecordingIpcHandler>(std::move(commands), std::move(answer));
        IpcCommandHandlerBase::RegisterForCommands(handler, m_link);
        return handler;
    }

    std::shared_ptr<TestLink> m_link = MakeLink();
    std::shared_ptr<ScriptedIpcService> m_service;
};

TEST_F(LinkTest, InProcessLinkReachesStateThreeAndAnnouncesTheInterface)
{
    LinkInProcess();
    EXPECT_EQ(m_link->GetState(), InterProcessBase::StateConnected);
    EXPECT_EQ(m_link->GetRunningMask(), 3u);
    EXPECT_EQ(m_link->GetConnectedPeerTypes(), 1u);
    ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_IPC_Connected)));

    const Received received = m_service->GetReceived();
    ASSERT_EQ(Types(received), (std::vector<int>{Control_InitIPC, Control_IPC_Connected}));
    const BCommand& init = received[0];
    namespace initipc = klhelper::ipccontrol::initipc;
    EXPECT_EQ(UInt(init, initipc::kProcessId), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(UInt(init, initipc::kProcessType), 2u);
    EXPECT_EQ(init.GetParamString(initipc::kMajorVersion).second, L"10");
    EXPECT_EQ(init.GetParamString(initipc::kMinorVersion).second, L"0");
    EXPECT_EQ(init.GetParamString(initipc::kBuildNumber).second, L"41404");
    EXPECT_EQ(UInt(init, ParamOsSession), static_cast<std::uint32_t>(::getuid()));
    EXPECT_EQ(UInt(init, ParamTargetMask), 0xffdu);
    EXPECT_EQ(UInt(init, ParamSenderType), 2u);
    EXPECT_NE(UInt(init, klhelper::BCommand::kParamCommandId), 0u);
    for (const std::uint8_t number :
         {initipc::kRunsAsRoot, initipc::kFlag, initipc::kHideOnlineState})
    {
        EXPECT_EQ(init.GetParam(number).Length(), 1u) << "parameter " << int(number);
    }
    EXPECT_EQ(init.GetParamString(initipc::kModule).second, klclientbase::GetModuleAbbreviation());
    EXPECT_TRUE(init.GetParamUInt(initipc::kSupportedFeatures).first != 0 &&
                init.GetParamUInt(initipc::kSupportedFeatures2).first != 0);
    EXPECT_EQ(UInt(received[1], ParamTargetMask), 1u);
    EXPECT_TRUE(m_link->IsServiceRunning());

    // The process-wide question needs the process-wide endpoint.
    EXPECT_FALSE(klinterprocessbase::IsServiceRunning());
    InterProcessBase::SetEndpoint(m_link);
    EXPECT_TRUE(klinterprocessbase::IsServiceRunning());
    InterProcessBase::SetEndpoint(nullptr);
    EXPECT_FALSE(klinterprocessbase::IsServiceRunning());
}

// Managed-device commands of the service reach the process's control centre,
// whose answers go back over the link: data for a subscription nobody holds
// is acknowledged as not handled.
TEST_F(LinkTest, ManagedDeviceCommandsReachTheControlCentreAndItsAnswersTheService)
{
    LinkInProcess();
    InterProcessBase::SetEndpoint(m_link);
    m_link->EnableCommandProcessing(true);
    BCommand inner(7, 14, nullptr);
    BCommand data;
    data.AddParam(2, inner.Serialize());
    BCommand message(Control_ManagedDevice, ClassControl, nullptr);
    message.AddParamUInt(1, 6);
    message.AddParam(2, data.Serialize());
    message.AddParamUInt(3, 77);
    ASSERT_TRUE(m_service->Send(message));
    const bool answered = m_service->WaitForCommand(
        [](const BCommand& command)
        { return command.GetCommandType() == Control_ManagedDevice && UInt(command, 1) == 5; });
    InterProcessBase::SetEndpoint(nullptr);
    ASSERT_TRUE(answered);
    for (const BCommand& command : m_service->GetReceived())
    {
        if (command.GetCommandType() == Control_ManagedDevice)
        {
            EXPECT_EQ(UInt(command, 2), 77u);
            EXPECT_EQ(UInt(command, 3), 4u);
            EXPECT_EQ(command.GetParamString(4).second, L"RCommand");
        }
    }
}

TEST_F(LinkTest, TcpLinkAuthenticatesAndCompletes)
{
    m_service = ScriptedIpcService::Create({});
    const std::uint16_t port = m_service->ListenTcp();
    EXPECT_TRUE(m_link->Connect(port, true));
    EXPECT_EQ(m_link->GetState(), InterProcessBase::StateConnected);
    EXPECT_EQ(m_service->GetAuthenticatedCount(), 1);
    EXPECT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_IPC_Connected)));
}

TEST_F(LinkTest, WhatIsSentBeforeTheLinkGoesAfterItInSendingOrder)
{
    for (const std::uint8_t type : {201, 202, 203})
    {
        BCommand early = Probe(type);
        EXPECT_NE(m_link->SendCommand(early, ProcessTypeNetwork), 0u);
    }
    bool linkUpSeen = false;
    m_link->OnLinkUp([&] { linkUpSeen = true; });
    LinkInProcess();
    EXPECT_TRUE(linkUpSeen);
    ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_IPC_Connected)));
    EXPECT_EQ(Types(m_service->GetReceived()),
              (std::vector<int>{Control_InitIPC, 201, 202, 203, Control_IPC_Connected}));
}

TEST_F(LinkTest, ACommandForTheOwnProcessIsProcessedAtOnceAndNotWritten)
{
    auto handler = Handle({{ClassControl, {{PriorityDefault, {kProbeType}}}}});
    BCommand own = Probe();
    const std::uint32_t id = m_link->SendCommand(own, ProcessTypeInterface);
    EXPECT_NE(id, 0u);
    const Received handled = handler->Received();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(UInt(handled[0], klhelper::BCommand::kParamCommandId), id);
    EXPECT_EQ(UInt(handled[0], ParamSenderType), 2u);
    EXPECT_FALSE(handled[0].HasParam(ParamTargetMask));

    LinkInProcess();
    ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_IPC_Connected)));
    EXPECT_EQ(Types(m_service->GetReceived()),
              (std::vector<int>{Control_InitIPC, Control_IPC_Connected}));
}

TEST_F(LinkTest, OnlyToKnownWithoutAKnownTargetCancelsAtOnce)
{
    std::vector<int> results;
    BCommand command = Probe();
    const std::uint32_t id = m_link->SendCommand(
        command, ProcessTypeDesktop,
        [&](const BCommand& reply, klclientbase::CBCommandCallback::ECallbackResult result)
        {
            EXPECT_EQ(reply.GetCommandType(), 0);
            results.push_back(result);
        },
        0, true);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(results, (std::vector<int>{2}));
}

// How a reply from the service reaches the sender: its callback, the class
// handler, or both.
struct ReplyCase
{
    const char* name;
    std::uint8_t commandClass;
    bool withReplyTo;         // parameter 250 = the request's ID
    bool withOwnIdAsRequest;  // parameter 255 = the request's ID
    bool dispatchToo;         // parameter 240 true
    bool callbackHears;
    bool handlerHears;
};

TEST_F(LinkTest, RepliesReachTheirCallbackAndTheClassOnlyWhenAsked)
{
    const ReplyCase cases[] = {
        {"reply by 250", ClassControl, true, false, false, true, false},
        {"reply by 250 with 240", ClassControl, true, false, true, true, true},
        {"buddy reply by its own 255", ClassBuddy, false, true, false, true, false},
        {"control command carrying 255 only is new", ClassControl, false, true, false, false, true},
    };
    auto handler = Handle({{ClassControl, {{PriorityDefault, {kProbeType}}}},
                           {ClassBuddy, {{PriorityDefault, {kProbeType}}}}},
                          [](const BCommand&) { return true; });
    LinkInProcess();
    m_link->EnableCommandProcessing(true);
    ASSERT_TRUE(m_link->WaitQueueDrained(std::chrono::seconds(20)));
    std::uint32_t markerValue = 1000;
    for (const ReplyCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        ++markerValue;
        std::atomic<int> heard{0};
        BCommand request = Probe(kProbeType, test.commandClass);
        const std::uint32_t id = m_link->SendCommand(
            request, ProcessTypeNetwork,
            [&](const BCommand&, klclientbase::CBCommandCallback::ECallbackResult result)
            {
                if (result == klclientbase::CBCommandCallback::CallbackAnswered)
                {
                    ++heard;
                }
            });
        const std::size_t handledBefore = handler->Received().size();
        BCommand reply(kProbeType, test.commandClass, nullptr);
        if (test.withReplyTo)
        {
            reply.AddParamUInt(klhelper::BCommand::kParamRequestId, id);
        }
        if (test.withOwnIdAsRequest)
        {
            reply.AddParamUInt(klhelper::BCommand::kParamCommandId, id);
        }
        if (test.dispatchToo)
        {
            const std::uint8_t yes = 1;
            reply.AddParam(ParamDispatchReplyToo, &yes, 1);
        }
        reply.AddParamUInt(1, 4711);
        ASSERT_TRUE(m_service->Send(reply));
        // A marker after the reply: once it was handled, so was the reply.
        BCommand marker(kProbeType, ClassControl, nullptr);
        marker.AddParamUInt(1, markerValue);
        ASSERT_TRUE(m_service->Send(marker));
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                const Received got = handler->Received();
                return !got.empty() && UInt(got.back(), 1) == markerValue;
            }));
        EXPECT_EQ(heard.load(), test.callbackHears ? 1 : 0);
        const std::size_t handled = handler->Received().size() - handledBefore - 1;
        EXPECT_EQ(handled, test.handlerHears ? 1u : 0u);
    }
}

TEST_F(LinkTest, HeldCommandsRunInArrivalOrderAfterProcessingIsEnabled)
{
    // A control type that is never held and that no dispatcher answers itself.
    constexpr std::uint8_t kExemptType = 96;
    std::vector<int> order;
    std::mutex orderMutex;
    auto handler = Handle({{ClassControl, {{PriorityDefault, {kExemptType, 201, 202, 203}}}}},
                          [&](const BCommand& command)
                          {
                              std::lock_guard<std::mutex> lock(orderMutex);
                              order.push_back(command.GetCommandType());
                              return true;
                          });
    LinkInProcess();
    for (const int type : {201, int(kExemptType), 202, 203})
    {
        ASSERT_TRUE(m_service->Send(Probe(static_cast<std::uint8_t>(type))));
    }
    // The exempt type runs while the others wait.
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(orderMutex);
            return order == std::vector<int>{kExemptType};
        }));
    m_link->EnableCommandProcessing(true);
    ASSERT_TRUE(m_link->WaitQueueDrained(std::chrono::seconds(20)));
    ASSERT_TRUE(m_service->Send(Probe(201)));
    ASSERT_TRUE(kltest::WaitUntil([&] { return handler->Received().size() == 5; }));
    std::lock_guard<std::mutex> lock(orderMutex);
    EXPECT_EQ(order, (std::vector<int>{kExemptType, 201, 202, 203, 201}));
}

TEST_F(LinkTest, DisconnectKeepsTheFirstReasonAndNamesOnlyKnownReasons)
{
    LinkInProcess();
    m_link->Disconnect(13);
    m_link->Disconnect(ReasonConnectionClosed);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const Received got = m_service->GetReceived();
            return std::count_if(got.begin(), got.end(),
                                 ScriptedIpcService::OfType(Control_DisconnectIPC)) == 2;
        }));
    Received disconnects;
    for (const BCommand& command : m_service->GetReceived())
    {
        if (ScriptedIpcService::OfType(Control_DisconnectIPC)(command))
        {
            disconnects.push_back(command);
        }
    }
    EXPECT_EQ(UInt(disconnects[0], 1), 13u);
    EXPECT_FALSE(disconnects[0].HasParam(klhelper::ipccontrol::disconnectipc::kReasonName));
    EXPECT_EQ(UInt(disconnects[0], 2), 2u);
    EXPECT_EQ(UInt(disconnects[1], 1), 13u);
    EXPECT_EQ(
        disconnects[1].GetParamString(klhelper::ipccontrol::disconnectipc::kReasonName).second,
        L"ConnectionClosed");
}

TEST_F(LinkTest, PendingAnswersAreCancelledWhenTheLinkEnds)
{
    LinkInProcess();
    std::vector<int> results;
    BCommand request = Probe();
    m_link->SendCommand(
        request, ProcessTypeNetwork,
        [&](const BCommand&, klclientbase::CBCommandCallback::ECallbackResult result)
        { results.push_back(result); });
    m_link->Disconnect(ReasonUserEnd);
    EXPECT_EQ(results, (std::vector<int>{2}));
}

// Handshakes that must fail: the connecting end drops the link and Connect
// returns false.
struct HandshakeCase
{
    const char* name;
    ScriptedIpcService::Script script;
    const char* logged;
};

TEST_F(LinkTest, FailedHandshakesEndTheConnectAttempt)
{
    ScriptedIpcService::Script wrongDigest;
    wrongDigest.wrongDigest = true;
    ScriptedIpcService::Script otherCommand;
    otherCommand.answerWithOtherCommand = true;
    ScriptedIpcService::Script refused;
    refused.refuseVersion = true;
    const HandshakeCase cases[] = {
        {"wrong digest", wrongDigest, "Received_IPCAuth() invalid response"},
        {"first answer not an authentication", otherCommand,
         "expected Control_IPCAuth, received CC=1 CT=2, state=1"},
        {"service of another version", refused,
         "Service sVersion is 11.2.50000. Own sVersion is 10.0.41404"},
    };
    for (const HandshakeCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        auto link = MakeLink();
        auto service = ScriptedIpcService::Create(test.script);
        const std::uint16_t port = service->ListenTcp();
        EXPECT_FALSE(link->Connect(port, false));
        EXPECT_EQ(link->GetState(), InterProcessBase::StateIdle);
        EXPECT_FALSE(link->GetConnector());
        EXPECT_TRUE(log.Contains(test.logged)) << log.Text();
        link->Disconnect(ReasonUserEnd);
    }
}

TEST_F(LinkTest, ARefusedServiceIsRetriedUpToTheMaximum)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // A port with nothing listening.
    auto probe = ScriptedIpcService::Create({});
    const std::uint16_t port = probe->ListenTcp();
    probe.reset();
    m_link->SetMaxRetries(2);
    EXPECT_FALSE(m_link->Connect(port, true));
    EXPECT_EQ(log.CountContaining("Retrying TCP communication"), 2u);
    EXPECT_TRUE(log.Contains("no link after 3 tries"));
}

TEST_F(LinkTest, ConnectIntraProcessWithoutANetworkSideLinksNothing)
{
    m_link->ConnectIntraProcess();
    EXPECT_EQ(m_link->GetState(), InterProcessBase::StateIdle);
    EXPECT_FALSE(m_link->GetConnector());
}

TEST_F(LinkTest, AResponseWithoutRunningMaskNeverCompletesTheLink)
{
    ScriptedIpcService::Script noMask;
    noMask.runningMask.reset();
    m_service = ScriptedIpcService::Create(noMask);
    const auto server = m_service->GetIntraProcessServer();
    klgui::InterProcessGUI::SetIntraProcessServerSource([server] { return server; });
    std::thread connecting([this] { m_link->ConnectIntraProcess(); });
    ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_InitIPC)));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_link->GetConnectedPeerTypes() == 1u; }));
    EXPECT_EQ(m_link->GetState(), InterProcessBase::StateAuthenticating);
    // Ending the link releases the waiting start-up.
    m_link->Disconnect(ReasonUserEnd);
    m_service->CloseConnections();
    connecting.join();
    EXPECT_NE(m_link->GetState(), InterProcessBase::StateConnected);
}

}  // namespace
}  // namespace klinterprocessbase

namespace klinterprocessbase
{
namespace
{

// Against a service that accepts and never answers, each attempt's init
// timer waits 4 seconds more than the last, up to 16; the clock moves only
// when the test moves it.
TEST(LinkTimerTest, TheInitTimerGrowsByFourSecondsUpToSixteen)
{
    // Timers started before the clock was first moved keep to real time.
    klasiolib::TransportClock::AdvanceForTests(std::chrono::nanoseconds(1));
    kltest::LogFileCapture log(klhelper::LogLevelError);
    ScriptedIpcService::Script silent;
    silent.silent = true;
    auto service = ScriptedIpcService::Create(silent);
    const std::uint16_t port = service->ListenTcp();
    auto link = MakeLink();
    link->SetMaxRetries(100);
    std::thread connecting([&] { link->Connect(port, true); });

    const int expectedSeconds[] = {4, 8, 12, 16, 16};
    int attempt = 0;
    for (const int seconds : expectedSeconds)
    {
        ++attempt;
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ASSERT_TRUE(kltest::WaitUntil([&] { return service->GetConnectionCount() >= attempt; }));
        // The challenge arrived; the timer is armed right after it was sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t timeouts = log.CountContaining("Init-IPC timed out");
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(seconds - 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(log.CountContaining("Init-IPC timed out"), timeouts) << "a second early";
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(1));
        ASSERT_TRUE(kltest::WaitUntil(
            [&] { return log.CountContaining("Init-IPC timed out") > timeouts; }));
        // The retry after 250 ms.
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(300));
    }
    // Ending the link releases the waiting Connect.
    link->Disconnect(ReasonUserEnd);
    connecting.join();
    service->CloseConnections();
}

}  // namespace
}  // namespace klinterprocessbase

namespace klinterprocessbase
{
namespace
{

// A link that the service closes without a recorded reason is made again:
// a new connection, a new handshake, state 3 once more.
TEST(LinkReconnectTest, AClosedLinkIsMadeAgain)
{
    auto service = ScriptedIpcService::Create({});
    const std::uint16_t port = service->ListenTcp();
    auto link = MakeLink();
    std::atomic<int> lost{0};
    std::atomic<int> up{0};
    link->OnLinkLost([&] { ++lost; });
    link->OnLinkUp([&] { ++up; });
    ASSERT_TRUE(link->Connect(port, true));
    service->CloseConnections();
    ASSERT_TRUE(kltest::WaitUntil([&] { return service->GetAuthenticatedCount() == 2; }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return up.load() == 2; }));
    EXPECT_EQ(link->GetState(), InterProcessBase::StateConnected);
    EXPECT_EQ(link->terminations.load(), 0);
    link->Disconnect(ReasonUserEnd);
    service->CloseConnections();
    EXPECT_TRUE(kltest::WaitUntil([&] { return lost.load() >= 1; }));
}

}  // namespace
}  // namespace klinterprocessbase

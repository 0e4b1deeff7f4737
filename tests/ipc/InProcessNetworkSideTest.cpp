#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/io/CIntraProcessConnectorServer.h"
#include "core/wire/BCommand.h"
#include "ipc/InterProcessGUI.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "session/channel/CPseudoSocket.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;

class LinkedInterface : public InterProcessGUI
{
public:
    LinkedInterface() : InterProcessGUI(kProcessType, nullptr) {}
    using InterProcessBase::Shutdown;
    void TerminateProcess() override { ++terminations; }
    std::atomic<int> terminations{0};
};

// The interface's endpoint linked in-process to the real network side's IPC
// server, as the application runs them.
class InProcessNetworkSideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klnetwork::CInterProcessNetwork::Options options;
        options.settings = std::make_shared<klnetwork::MachineSettings>();
        options.isRoot = [] { return false; };
        options.goOnline = [] {};
        options.goOffline = [] {};
        m_server = klnetwork::CInterProcessNetwork::Create(options);
        const std::weak_ptr<klnetwork::CInterProcessNetwork> weak = m_server;
        InterProcessGUI::SetIntraProcessServerSource(
            [weak]() -> std::shared_ptr<klhelper::CIntraProcessConnectorServer>
            {
                const auto server = weak.lock();
                return server ? server->GetIntraProcessConnectorServer() : nullptr;
            });
        m_link = std::make_shared<LinkedInterface>();
    }

    void TearDown() override
    {
        m_link->Shutdown(klinterprocessbase::ReasonUserEnd);
        m_server->Stop();
        InterProcessGUI::SetIntraProcessServerSource(nullptr);
    }

    // What the network side sends to every interface process.
    void SendToInterface(BCommand command)
    {
        m_server->SendToProcesses(command, klinterprocessbase::ProcessTypeInterface, -1, true);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<klnetwork::CInterProcessNetwork> m_server;
    std::shared_ptr<LinkedInterface> m_link;
};

TEST_F(InProcessNetworkSideTest, TheLinkCompletesAndSessionCommandsReachTheirSockets)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    m_link->ConnectIntraProcess();
    ASSERT_EQ(m_link->GetState(), klinterprocessbase::InterProcessBase::StateConnected);
    EXPECT_EQ(m_link->GetRunningMask(), 3u);
    EXPECT_TRUE(log.Contains("InterProcessGUI::ConnectIntraProcess(): linked to the network side"));
    m_link->EnableCommandProcessing(true);

    const std::uint32_t sessionId = 95001;
    const auto socket = klshared::CPseudoSocket::GetOrCreate(sessionId);
    for (const std::uint8_t commandClass : {4, 12})
    {
        SCOPED_TRACE(static_cast<int>(commandClass));
        BCommand command(9, commandClass, nullptr);
        command.AddParamUInt(klinterprocessbase::ParamSessionId, sessionId);
        command.AddParamUInt(7, commandClass);
        SendToInterface(command);
        std::shared_ptr<BCommand> received;
        ASSERT_TRUE(kltest::WaitUntil([&] { return socket->Receive(received, false) == 1; }));
        EXPECT_EQ(received->GetCommandType(), 9);
        EXPECT_EQ(received->GetParamUInt(7).second, commandClass);
    }

    // The end of the channel, handed over to a new session ID.
    BCommand end(4, klinterprocessbase::ClassSessionManager, nullptr);
    end.AddParamUInt(klinterprocessbase::ParamSessionId, sessionId);
    const std::uint8_t handover = 1;
    end.AddParam(1, &handover, 1);
    SendToInterface(end);
    ASSERT_TRUE(kltest::WaitUntil([&] { return socket->IsClosed(); }));
    EXPECT_TRUE(socket->GetHandoverFlag());
    // A closing socket leaves the registry just after it says it is closing.
    EXPECT_TRUE(
        kltest::WaitUntil([&] { return klshared::CPseudoSocket::Find(sessionId) == nullptr; }));
}

TEST_F(InProcessNetworkSideTest, ShutdownEndsTheLinkOnceAndLeavesNoConnector)
{
    m_link->ConnectIntraProcess();
    ASSERT_EQ(m_link->GetState(), klinterprocessbase::InterProcessBase::StateConnected);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    m_link->Shutdown(klinterprocessbase::ReasonUserEnd);
    m_link->Shutdown(klinterprocessbase::ReasonUserEnd);
    m_server->Stop();
    // The closed link releases its connector, then becomes idle.
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            return !m_link->GetConnector() &&
                   m_link->GetState() == klinterprocessbase::InterProcessBase::StateIdle;
        }));
    EXPECT_EQ(m_link->terminations, 0);
    EXPECT_EQ(m_link->GetDisconnectReason(), klinterprocessbase::ReasonUserEnd);
}

// A link that was shut down may go away before the network side has closed
// its end: that is no fault, and the critical line stays for a link never
// shut down.
TEST_F(InProcessNetworkSideTest,
       ALinkShutDownGoesAwayBeforeTheNetworkSideClosesWithoutACriticalLine)
{
    auto link = std::make_shared<LinkedInterface>();
    link->ConnectIntraProcess();
    ASSERT_EQ(link->GetState(), klinterprocessbase::InterProcessBase::StateConnected);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    link->Shutdown(klinterprocessbase::ReasonUserEnd);
    const std::weak_ptr<LinkedInterface> gone = link;
    link.reset();
    // Work still queued for the link may hold it a moment longer.
    ASSERT_TRUE(kltest::WaitUntil([&] { return gone.expired(); }));
    // The logger writes behind; a line after the link's last shows all of it.
    klhelper::Log(L"link gone", klhelper::LogLevelInfo);
    ASSERT_TRUE(log.WaitForLine("link gone"));
    EXPECT_FALSE(log.Contains("IPC deleted without calling ShutdownIPC"));
    EXPECT_FALSE(log.Contains("EventFuncError_Closed not received"));
}

}  // namespace
}  // namespace klgui

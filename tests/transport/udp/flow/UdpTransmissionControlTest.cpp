// The joint of loss and flow control: control commands by type, the legacy
// variant always ready to send, nothing sent once stopped; and the set-up
// backend's once-only callbacks.

#include <gtest/gtest.h>

#include <memory>

#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/EmergingUdpConnection.h"
#include "transport/udp/connection/UdpConnectionCreatorBackend.h"
#include "transport/udp/flow/UdpTransmissionControl.h"

namespace
{

TEST(UdpTransmissionControlTest, ControlCommandsGoByTypeAndOthersAreDropped)
{
    kltest::TransportEnvironment environment;
    klhelper::IOStrand strand;
    auto control = klasiolib::UdpTransmissionControl::CreateLegacy(strand);
    control->Start();
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    control->ProcessUdpControlCommands(klhelper::CCommand(klhelper::CMD_UDP_ACK2));
    EXPECT_TRUE(log.Contains("PacketLossControlBase::HandleUdpAck2(): CMD_UDP_ACK2 not handled"));
    EXPECT_TRUE(log.Contains("!!!"));
    control->ProcessUdpControlCommands(klhelper::CCommand(klhelper::CMD_UDP_HEARTBEAT));
    EXPECT_TRUE(
        log.Contains("UdpTransmissionControl::ProcessUdpControlCommands: received "
                     "unexpected ccmd of type 108"));
    control->Stop();
}

TEST(UdpTransmissionControlTest, TheLegacyVariantIsAlwaysReadyUntilStopped)
{
    kltest::TransportEnvironment environment;
    klhelper::IOStrand strand;
    auto control = klasiolib::UdpTransmissionControl::CreateLegacy(strand);
    int ready = 0;
    control->ConnectSendCallback([&] { ++ready; });
    control->Start();
    control->ReadyToSend();
    control->ReadyToSend();
    EXPECT_EQ(ready, 2);
    EXPECT_FALSE(control->GetPendingPackets().lastInOrder.has_value());
    control->Stop();
    control->ReadyToSend();
    EXPECT_EQ(ready, 2);
}

TEST(UdpConnectionCreatorBackendTest, EachCallbackRunsOnceAndFailAfterSuccessOnlyFinishes)
{
    kltest::TransportEnvironment environment;
    auto connection = klasiolib::CUdpConnection::PlcFactory();
    auto emerging = std::make_shared<klasiolib::EmergingUdpConnection>(connection, nullptr);
    int results = 0;
    int finished = 0;
    std::int32_t lastCode = 0;
    bool lastFlag = false;
    auto backend = std::make_shared<klasiolib::UdpConnectionCreatorBackend>(
        emerging, true,
        [&](std::int32_t code, bool flag)
        {
            ++results;
            lastCode = code;
            lastFlag = flag;
        },
        [&] { ++finished; });
    EXPECT_TRUE(backend->IsRequester());
    EXPECT_TRUE(backend->IsRunning());
    backend->SetSwitchPrepared(true);
    backend->StopRunning();
    backend->ReportResult(klasiolib::UdpConnectionCreatorBackend::ResultSuccess,
                          backend->IsSwitchPrepared());
    backend->ReportResult(klasiolib::UdpConnectionCreatorBackend::ResultFailure, false);
    backend->Fail();
    backend->SignalFinished();
    EXPECT_EQ(results, 1);
    EXPECT_EQ(lastCode, 1);
    EXPECT_TRUE(lastFlag);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(backend->IsRunning());
    connection->Close(false);
    kltest::WaitForIOWorker();
}

}  // namespace

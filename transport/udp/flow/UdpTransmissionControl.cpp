#include "transport/udp/flow/UdpTransmissionControl.h"

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/flow/PacketFlowControl.h"
#include "transport/udp/flow/PacketLossControl.h"

namespace klasiolib
{

std::unique_ptr<UdpTransmissionControl> UdpTransmissionControl::CreateLegacy(
    klhelper::IOStrand& strand)
{
    return std::make_unique<UdpTransmissionControl>(
        std::make_shared<PacketLossControlLegacy>(strand),
        std::make_shared<PacketFlowControlLegacy>());
}

std::unique_ptr<UdpTransmissionControl> UdpTransmissionControl::CreatePacketLossControl(
    std::weak_ptr<IUdpConnectionLink> connection,
    std::shared_ptr<UdpStatisticsCollector> statistics, klhelper::IOStrand& strand)
{
    auto loss = std::make_shared<PacketLossControl>(connection, statistics, strand);
    auto flow = std::make_shared<PacketFlowControl>(connection, statistics, strand);
    return std::make_unique<UdpTransmissionControl>(std::move(loss), std::move(flow));
}

UdpTransmissionControl::UdpTransmissionControl(std::shared_ptr<PacketLossControlBase> lossControl,
                                               std::shared_ptr<PacketFlowControlBase> flowControl)
    : m_lossControl(std::move(lossControl)), m_flowControl(std::move(flowControl))
{
}

UdpTransmissionControl::~UdpTransmissionControl() = default;

void UdpTransmissionControl::Stamp(const UdpCmdBufferPtr& buffer)
{
    m_flowControl->PrepareOutgoing(buffer);
}

void UdpTransmissionControl::BeforeSend(const UdpCmdBufferPtr& buffer)
{
    m_flowControl->OnSent(buffer);
}

void UdpTransmissionControl::ReadyToSend()
{
    m_flowControl->TriggerSending();
}

UdpCmdBufferPtr UdpTransmissionControl::Receive(const UdpCmdBufferPtr& buffer)
{
    return m_lossControl->ProcessReceived(buffer);
}

UdpCmdBufferPtr UdpTransmissionControl::NextDeliverable()
{
    return m_lossControl->GetNextDeliverable();
}

void UdpTransmissionControl::ConnectSendCallback(std::function<void()> callback)
{
    m_flowControl->ConnectReadyToSend(std::move(callback));
}

void UdpTransmissionControl::ProcessUdpControlCommands(const klhelper::CCommand& command)
{
    switch (command.GetCommandType())
    {
        case klhelper::CMD_UDP_RESENDPACKETS:
            m_flowControl->HandleResendPackets(command);
            return;
        case klhelper::CMD_UDP_ACKPACKETS:
            m_lossControl->HandleUdpAckPackets(command);
            return;
        case klhelper::CMD_UDP_ACK2:
            m_lossControl->HandleUdpAck2(command);
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"UdpTransmissionControl::ProcessUdpControlCommands: "
                                              L"received unexpected ccmd of type %1%") %
                              command.GetCommandType(),
                          klhelper::LogLevelWarning);
            return;
    }
}

void UdpTransmissionControl::Start()
{
    m_lossControl->Start();
    m_flowControl->Start();
    m_flowControl->SetLossControl(std::shared_ptr<PacketLossControlBase>(m_lossControl));
    m_lossControl->SetFlowControl(m_flowControl->GetAccess());
}

void UdpTransmissionControl::Stop()
{
    m_lossControl->Stop();
    m_flowControl->Stop();
}

PendingPackets UdpTransmissionControl::GetPendingPackets() const
{
    return PendingPackets{m_flowControl->CopySendCache(), m_lossControl->GetLastInOrder()};
}

bool UdpTransmissionControl::IsReceiveCacheOverLimit() const
{
    const auto* numbered = dynamic_cast<const PacketLossControl*>(m_lossControl.get());
    return numbered != nullptr && numbered->IsReceiveCacheOverLimit();
}

}  // namespace klasiolib

#include "transport/udp/PacketFlowControl.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportClock.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/CUDPSendCache.h"
#include "transport/udp/IUdpConnectionLink.h"
#include "transport/udp/UdpControlCommands.h"

namespace klasiolib
{

PacketFlowControl::PacketFlowControl(std::weak_ptr<IUdpConnectionLink> connection,
                                     std::shared_ptr<UdpStatisticsCollector> statistics)
    : m_connection(std::move(connection)),
      m_statistics(std::move(statistics)),
      m_sendCache(std::make_shared<CUDPSendCache>())
{
}

PacketFlowControl::~PacketFlowControl() = default;

void PacketFlowControl::Acknowledge(const UdpPacketNumber& number)
{
    if (!number)
    {
        return;
    }
    const bool hadEntries = HasUnacknowledged();
    const bool fellWithinLimit = m_sendCache->Acknowledge(*number);
    if (hadEntries && !HasUnacknowledged() && LossControl())
    {
        LossControl()->SendCacheChanged();
    }
    if (fellWithinLimit)
    {
        TriggerSending();
    }
}

bool PacketFlowControl::HasUnacknowledged() const
{
    return m_sendCache->GetEntryCount() != 0;
}

void PacketFlowControl::AcknowledgementReceived(const UdpPacketNumber& lastInOrder)
{
    Acknowledge(lastInOrder);
    ResendIfStalled();
}

void PacketFlowControl::ResendIfStalled()
{
    if (!m_sendCache->IsOverLimit())
    {
        return;
    }
    const auto [awaited, buffer] = m_sendCache->GetFirst();
    const std::uint64_t now = TransportClock::NowMilliseconds();
    if (!buffer ||
        (m_stalledResend == awaited && now - m_stalledResendAtMs < kStalledResendSpacingMs))
    {
        return;
    }
    const auto connection = m_connection.lock();
    if (!connection)
    {
        return;
    }
    m_stalledResend = awaited;
    m_stalledResendAtMs = now;
    buffer->SetResent(true);
    connection->SendPriorityBuffer(buffer);
    m_statistics->Add(UdpStatisticsCollector::PacketResent, 1);
}

void PacketFlowControl::OnSent(const UdpCmdBufferPtr& buffer)
{
    if (!buffer)
    {
        return;
    }
    if (buffer->NeedsSendCache())
    {
        const bool wasEmpty = !HasUnacknowledged();
        m_sendCache->Add(PacketNumberOnWire(buffer->GetPacketNumber()), buffer);
        if (wasEmpty && LossControl())
        {
            LossControl()->SendCacheChanged();
        }
    }
    buffer->SetAcknowledgedNumber(LossControl() ? LossControl()->GetLastInOrder()
                                                : UdpPacketNumber());
    if (buffer->IsSequenced() && !buffer->IsUnnumbered())
    {
        const std::uint32_t number = PacketNumberOnWire(buffer->GetPacketNumber());
        if (!m_lastSent || IsPacketNumberAfter(number, *m_lastSent))
        {
            m_lastSent = number;
        }
    }
}

void PacketFlowControl::TriggerSending()
{
    if (m_sendCache->IsOverLimit())
    {
        m_statistics->Add(UdpStatisticsCollector::SendCacheFull, 1);
        ResendIfStalled();
        return;
    }
    RaiseReadyToSend();
}

void PacketFlowControl::PrepareOutgoing(const UdpCmdBufferPtr& buffer)
{
    const std::uint8_t type = buffer->GetCCmdType();
    if (type != klhelper::CMD_UDP_PROTECTEDCCOMMAND && type != klhelper::CMD_DATA_STREAM)
    {
        buffer->SetPacketNumber(std::nullopt);
        return;
    }
    buffer->AddFlags(kUdpFlagSequenced);
    if (buffer->IsProtected())
    {
        std::lock_guard<std::mutex> lock(m_protectionMutex);
        buffer->SetProtectionCounter(++m_protectionCounter);
    }
    if (buffer->IsUnnumbered())
    {
        buffer->AddFlags(kUdpFlagUnnumbered);
        buffer->SetPacketNumber(std::nullopt);
        return;
    }
    buffer->SetPacketNumber(++m_packetCounter);
}

void PacketFlowControl::HandleResendPackets(const klhelper::CCommand& cmd)
{
    const auto resend = ParseUdpResendPackets(cmd);
    if (!resend)
    {
        klhelper::Log(klhelper::LogFormat(L"PacketFlowControl[%1%]::HandleResendPackets(): "
                                          L"wrong size %2% bytes, expected %3% bytes") %
                          ConnectionID() % cmd.GetLength() % UdpResendPackets::kPayloadSize,
                      klhelper::LogLevelError);
        return;
    }
    ResendRange(resend->first, resend->last);
}

std::shared_ptr<CUDPSendCache> PacketFlowControl::CopySendCache() const
{
    return std::make_shared<CUDPSendCache>(*m_sendCache);
}

std::uint32_t PacketFlowControl::ResendRange(std::uint32_t first, std::uint32_t last)
{
    if (IsPacketNumberAfter(first, last))
    {
        return first - last;
    }
    const auto cached = m_sendCache->GetRange(first, last);
    const auto connection = m_connection.lock();
    for (const auto& [number, buffer] : cached)
    {
        buffer->SetResent(true);
        if (connection)
        {
            connection->SendPriorityBuffer(buffer);
        }
        m_statistics->Add(UdpStatisticsCollector::PacketResent, 1);
    }
    // At most 0x7FFFFFFF numbers: first is not after last.
    const std::uint32_t requested = last - first + 1;
    const std::uint32_t missing = requested - static_cast<std::uint32_t>(cached.size());
    if (missing != 0)
    {
        m_statistics->Add(UdpStatisticsCollector::NotFound, missing);
    }
    return 1;
}

std::uint64_t PacketFlowControl::ConnectionID() const
{
    const auto connection = m_connection.lock();
    return connection ? connection->GetConnectionID() : 0;
}

}  // namespace klasiolib

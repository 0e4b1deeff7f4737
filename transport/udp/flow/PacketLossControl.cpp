#include "transport/udp/flow/PacketLossControl.h"

#include <boost/system/error_code.hpp>

#include "core/io/IOStrand.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/CCmdDataStream.h"
#include "core/wire/CCommand.h"
#include "transport/base/TransportTimer.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/caches/CReceiveCacheManager.h"
#include "transport/udp/caches/CUDPReceiveCache.h"
#include "transport/udp/flow/IUdpConnectionLink.h"
#include "transport/udp/flow/UdpControlCommands.h"

namespace klasiolib
{

PacketLossControl::PacketLossControl(std::weak_ptr<IUdpConnectionLink> connection,
                                     std::shared_ptr<UdpStatisticsCollector> statistics,
                                     klhelper::IOStrand& strand, std::unique_ptr<CPacketGaps> gaps)
    : PacketLossControlBase(strand),
      m_connection(std::move(connection)),
      m_statistics(std::move(statistics)),
      m_gaps(std::move(gaps)),
      m_caches(std::make_shared<CReceiveCacheManager>()),
      m_ackTimer(std::make_unique<TransportTimer>(strand))
{
}

PacketLossControl::~PacketLossControl() = default;

UdpPacketNumber PacketLossControl::GetLastInOrder() const
{
    const UdpPacketNumber firstGap = m_gaps->First();
    if (!firstGap)
    {
        return m_highestReceived;
    }
    return *firstGap - 1;
}

void PacketLossControl::Start()
{
    m_started = true;
    StartResendTimer();
    StartAckTimer();
}

void PacketLossControl::Stop()
{
    m_started = false;
    if (m_resendTimer)
    {
        m_resendTimer->Cancel();
        m_resendTimer.reset();
    }
    m_ackTimer->Cancel();
    PacketLossControlBase::Stop();
}

UdpCmdBufferPtr PacketLossControl::ProcessReceived(const UdpCmdBufferPtr& buffer)
{
    try
    {
        return Process(buffer);
    }
    catch (const klhelper::CCmdDataStreamException& e)
    {
        klhelper::LogException(L"CPacketLossControl::Process()", e);
        return nullptr;
    }
}

UdpCmdBufferPtr PacketLossControl::Process(const UdpCmdBufferPtr& buffer)
{
    if (!buffer->IsSequenced())
    {
        return buffer;
    }
    const std::uint32_t id = PacketNumberOnWire(buffer->GetPacketNumber());
    const std::uint32_t expected = PacketNumberOnWire(m_highestReceived) + 1;
    const bool unnumbered = buffer->IsUnnumbered();
    if (!unnumbered && IsPacketNumberAfter(id, expected) && id - expected > kMaxPacketsAhead)
    {
        klhelper::Log(klhelper::LogFormat(L"PacketLossControl[%1%]::ProcessReceived(): packet %2% "
                                          L"is too far ahead of %3%, dropped") %
                          ConnectionID() % id % expected,
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    if (FlowControl())
    {
        FlowControl()->Acknowledge(buffer->GetAcknowledgedNumber());
    }
    const std::shared_ptr<CUDPReceiveCache> cache = m_caches->GetCache(*buffer);
    const bool inOrder = !IsPacketNumberAfter(id, PacketNumberOnWire(GetLastInOrder()) + 1);

    UdpCmdBufferPtr result;
    if (unnumbered)
    {
        result = cache->DeliverOrCache(buffer, inOrder);
    }
    else if (id == expected || IsPacketNumberAfter(id, expected))
    {
        result = cache->DeliverOrCache(buffer, inOrder);
        // Every later arrival shows that older gaps are still open: their
        // request or the resend was lost. Asked again here, at most once per
        // kResendAgeReorderingMs each, instead of at the timer's next round.
        if (m_gaps->Any())
        {
            SendResendRequests(m_gaps->TakeDueRanges(kResendAgeReorderingMs, expected - 1));
        }
        if (id != expected)
        {
            m_gaps->AddRange(expected, id - 1);
            SendResendRequest(expected, id - 1);
            UpdateAckInterval();
        }
    }
    else if (m_gaps->Remove(id))
    {
        result = cache->DeliverOrCache(buffer, inOrder);
        UpdateAckInterval();
        if (!inOrder)
        {
            SendResendRequests(m_gaps->TakeDueRanges(kResendAgeReorderingMs, id - 1));
        }
    }
    else
    {
        m_statistics->Add(UdpStatisticsCollector::DuplicatePacket, 1);
        SendAck();
        return nullptr;
    }

    if (!m_highestReceived || IsPacketNumberAfter(id, *m_highestReceived))
    {
        // An unnumbered datagram carries 0, which is never later.
        if (!unnumbered)
        {
            m_highestReceived = id;
        }
    }
    UpdateAckInterval();
    // Behind a gap the in-order number stands still: an acknowledgement that
    // would repeat the last one goes only after another burst of packets,
    // not for each packet that arrives behind the gap.
    const std::uint32_t highest = PacketNumberOnWire(m_highestReceived);
    if (IsPacketNumberAfter(highest, PacketNumberOnWire(m_lastAcknowledged) + kAckBurst) &&
        (GetLastInOrder() != m_lastAcknowledged ||
         IsPacketNumberAfter(highest, PacketNumberOnWire(m_highestAtLastAck) + kAckBurst)))
    {
        SendAck();
    }
    return result;
}

UdpCmdBufferPtr PacketLossControl::GetNextDeliverable()
{
    const auto cache = m_caches->FindReady();
    return cache ? cache->TakeNext() : nullptr;
}

void PacketLossControl::HandleUdpAckPackets(const klhelper::CCommand& cmd)
{
    const auto ack = ParseUdpAckPackets(cmd);
    if (!ack)
    {
        klhelper::Log(klhelper::LogFormat(L"PacketLossControl[%1%]::HandleUdpAckPackets size is "
                                          L"%2% bytes, expected bytes: %3%") %
                          ConnectionID() % cmd.GetLength() % UdpAckPackets::kPayloadSize,
                      klhelper::LogLevelError);
        return;
    }
    const std::uint32_t highest = PacketNumberOnWire(m_highestReceived);
    if (IsPacketNumberAfter(ack->highestSent, highest))
    {
        // A lost tail: no later packet revealed the gap. Not entered in the
        // gaps; the next acknowledgement asks again while it is missing.
        SendResendRequest(highest + 1, ack->highestSent);
    }
    if (FlowControl())
    {
        FlowControl()->AcknowledgementReceived(ack->lastInOrder);
    }
}

void PacketLossControl::SendAck()
{
    if (!FlowControl())
    {
        return;
    }
    const UdpPacketNumber lastInOrder = GetLastInOrder();
    const auto connection = m_connection.lock();
    if (connection)
    {
        connection->SendControlCommand(BuildUdpAckPackets(
            UdpAckPackets{PacketNumberOnWire(lastInOrder),
                          PacketNumberOnWire(FlowControl()->GetLastPacketNumberSent())}));
    }
    m_lastAcknowledged = lastInOrder;
    m_highestAtLastAck = m_highestReceived;
}

void PacketLossControl::SendResendRequests(const std::vector<PacketRange>& ranges)
{
    for (const PacketRange& range : ranges)
    {
        SendResendRequest(range.first, range.last);
    }
}

bool PacketLossControl::IsReceiveCacheOverLimit() const
{
    return m_caches->IsOverLimit();
}

void PacketLossControl::SendResendRequest(std::uint32_t first, std::uint32_t last)
{
    if (IsPacketNumberAfter(first, last))
    {
        return;
    }
    m_statistics->Add(UdpStatisticsCollector::RequestedResend, last - first + 1);
    if (const auto connection = m_connection.lock())
    {
        connection->SendControlCommand(BuildUdpResendPackets(UdpResendPackets{first, last}));
    }
}

void PacketLossControl::SendCacheChanged()
{
    auto self = std::static_pointer_cast<PacketLossControl>(shared_from_this());
    Strand().Post(
        [self]
        {
            if (self->m_started)
            {
                self->UpdateAckInterval();
            }
        });
}

void PacketLossControl::UpdateAckInterval()
{
    // A sender whose datagrams wait for acknowledgement is busy as well: its
    // acknowledgement carries the highest number it sent, from which the
    // peer learns of a lost tail that no later datagram revealed.
    const bool busy = m_gaps->Any() ||
                      IsPacketNumberAfter(PacketNumberOnWire(m_highestReceived),
                                          PacketNumberOnWire(m_lastAcknowledged)) ||
                      (FlowControl() && FlowControl()->HasUnacknowledged());
    const std::chrono::milliseconds interval = busy ? kBusyAckInterval : kIdleAckInterval;
    if (interval == m_ackInterval)
    {
        return;
    }
    m_ackInterval = interval;
    if (m_started)
    {
        StartAckTimer();
    }
    SendAck();
}

void PacketLossControl::StartAckTimer()
{
    auto self = std::static_pointer_cast<PacketLossControl>(shared_from_this());
    m_ackTimer->Start(m_ackInterval,
                      [self](const boost::system::error_code& error)
                      {
                          if (error || !self->m_started)
                          {
                              return;
                          }
                          const auto connection = self->m_connection.lock();
                          if (!connection || connection->IsStopped())
                          {
                              return;
                          }
                          self->SendAck();
                          self->StartAckTimer();
                      });
}

void PacketLossControl::StartResendTimer()
{
    if (!m_resendTimer)
    {
        m_resendTimer = std::make_unique<TransportTimer>(Strand());
    }
    auto self = std::static_pointer_cast<PacketLossControl>(shared_from_this());
    m_resendTimer->Start(
        kResendRequestPeriod,
        [self](const boost::system::error_code& error)
        {
            if (error || !self->m_started || !self->m_resendTimer)
            {
                return;
            }
            self->SendResendRequests(self->m_gaps->TakeDueRanges(kResendAgeTimerMs));
            self->StartResendTimer();
        });
}

std::uint64_t PacketLossControl::ConnectionID() const
{
    const auto connection = m_connection.lock();
    return connection ? connection->GetConnectionID() : 0;
}

}  // namespace klasiolib

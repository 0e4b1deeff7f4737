#include "transport/udp/flow/PacketFlowControl.h"

#include <algorithm>
#include <chrono>

#include <boost/system/error_code.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportTimer.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/flow/IUdpConnectionLink.h"
#include "transport/udp/flow/UdpControlCommands.h"

namespace klasiolib
{

namespace
{

std::uint64_t NowMicroseconds()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          TransportClock::now().time_since_epoch())
                                          .count());
}

}  // namespace

PacketFlowControl::PacketFlowControl(std::weak_ptr<IUdpConnectionLink> connection,
                                     std::shared_ptr<UdpStatisticsCollector> statistics)
    : m_connection(std::move(connection)),
      m_statistics(std::move(statistics)),
      m_sendCache(std::make_shared<CUDPSendCache>())
{
}

PacketFlowControl::PacketFlowControl(std::weak_ptr<IUdpConnectionLink> connection,
                                     std::shared_ptr<UdpStatisticsCollector> statistics,
                                     klhelper::IOStrand& strand)
    : PacketFlowControl(std::move(connection), std::move(statistics))
{
    m_stallTimer = std::make_unique<TransportTimer>(strand);
}

PacketFlowControl::~PacketFlowControl() = default;

void PacketFlowControl::Stop()
{
    if (m_stallTimer)
    {
        m_stallTimer->Cancel();
        m_stallTimer.reset();
    }
    m_stallTimerRunning = false;
    PacketFlowControlBase::Stop();
}

void PacketFlowControl::Acknowledge(const UdpPacketNumber& number)
{
    if (!number)
    {
        return;
    }
    if (m_timedPacket && !IsPacketNumberAfter(*m_timedPacket, *number))
    {
        TakeRoundTripSample(NowMicroseconds() - m_timedSentAtUs);
        m_timedPacket.reset();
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

void PacketFlowControl::ResendIfStalled(bool fromTimer)
{
    if (!m_sendCache->IsOverLimit())
    {
        return;
    }
    ResendAwaited(fromTimer);
    // Armed after the resend, with the interval it may have doubled.
    StartStallTimer();
}

void PacketFlowControl::ResendAwaited(bool fromTimer)
{
    const auto [awaited, buffer] = m_sendCache->GetFirst();
    const std::uint64_t now = NowMicroseconds();
    const bool again = m_stalledResend == awaited;
    if (!again)
    {
        m_stallBackoff = 0;
    }
    const std::uint64_t spacing =
        fromTimer ? StallTimerIntervalUs() : kStalledResendSpacingMs * 1000;
    if (!buffer || (again && now - m_stalledResendAtUs < spacing))
    {
        return;
    }
    if (fromTimer && again && m_stallBackoff < kMaxStallBackoff)
    {
        // The same datagram again: the peer may not be answering at all.
        ++m_stallBackoff;
    }
    const auto connection = m_connection.lock();
    if (!connection)
    {
        return;
    }
    m_stalledResend = awaited;
    m_stalledResendAtUs = now;
    ForgetTimingOf(awaited, awaited);
    buffer->SetResent(true);
    connection->SendPriorityBuffer(buffer);
    m_statistics->Add(UdpStatisticsCollector::PacketResent, 1);
}

void PacketFlowControl::StartStallTimer()
{
    if (!m_stallTimer || m_stallTimerRunning)
    {
        return;
    }
    m_stallTimerRunning = true;
    std::weak_ptr<PacketFlowControlBase> weak = shared_from_this();
    m_stallTimer->Start(std::chrono::microseconds(StallTimerIntervalUs()),
                        [weak](const boost::system::error_code& error)
                        {
                            const auto base = weak.lock();
                            if (error || !base)
                            {
                                return;
                            }
                            auto* self = static_cast<PacketFlowControl*>(base.get());
                            self->m_stallTimerRunning = false;
                            // Runs again from here while the window stays full.
                            self->ResendIfStalled(true);
                        });
}

std::uint64_t PacketFlowControl::GetStalledResendIntervalUs() const
{
    if (!m_hasRoundTrip)
    {
        return kStalledResendSpacingMs * 1000;
    }
    return std::clamp<std::uint64_t>(m_smoothedRoundTripUs + 4 * m_roundTripVariationUs,
                                     kMinStalledResendIntervalUs, kStalledResendSpacingMs * 1000);
}

std::uint64_t PacketFlowControl::StallTimerIntervalUs() const
{
    return std::min<std::uint64_t>(GetStalledResendIntervalUs() << m_stallBackoff,
                                   kStalledResendSpacingMs * 1000);
}

void PacketFlowControl::TakeRoundTripSample(std::uint64_t sampleUs)
{
    if (!m_hasRoundTrip)
    {
        m_hasRoundTrip = true;
        m_smoothedRoundTripUs = sampleUs;
        m_roundTripVariationUs = sampleUs / 2;
        return;
    }
    const std::uint64_t deviation = sampleUs > m_smoothedRoundTripUs
                                        ? sampleUs - m_smoothedRoundTripUs
                                        : m_smoothedRoundTripUs - sampleUs;
    m_roundTripVariationUs = (3 * m_roundTripVariationUs + deviation) / 4;
    m_smoothedRoundTripUs = (7 * m_smoothedRoundTripUs + sampleUs) / 8;
}

void PacketFlowControl::ForgetTimingOf(std::uint32_t first, std::uint32_t last)
{
    // A resent datagram's acknowledgement may answer either copy.
    if (m_timedPacket && !IsPacketNumberAfter(first, *m_timedPacket) &&
        !IsPacketNumberAfter(*m_timedPacket, last))
    {
        m_timedPacket.reset();
    }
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
        const std::uint32_t number = PacketNumberOnWire(buffer->GetPacketNumber());
        m_sendCache->Add(number, buffer);
        if (!m_timedPacket)
        {
            m_timedPacket = number;
            m_timedSentAtUs = NowMicroseconds();
        }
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
    ForgetTimingOf(first, last);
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

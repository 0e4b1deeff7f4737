#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/udp/flow/CPacketGaps.h"
#include "transport/udp/flow/PacketLossControlBase.h"

namespace klasiolib
{

class CReceiveCacheManager;
class IUdpConnectionLink;
class TransportTimer;
class UdpStatisticsCollector;

// Loss control of a numbered connection: finds gaps in the numbering and
// asks for the missing packets at once, again with the next datagram that
// arrives at least 30 ms later, and again every 300 ms, acknowledges
// what arrived in order (every 150 ms while something is open or its own
// datagrams wait for acknowledgement, else every 8 s, and at once after a
// duplicate or more than 10 unacknowledged packets), answers a peer's acknowledgement that reveals
// a lost tail, and hands datagrams on through the receive caches. Owned by a shared pointer; every
// call on the connection's strand; both timers hold it alive until Stop.
class PacketLossControl : public PacketLossControlBase
{
public:
    static constexpr std::chrono::milliseconds kResendRequestPeriod{150};
    static constexpr std::chrono::milliseconds kBusyAckInterval{150};
    static constexpr std::chrono::milliseconds kIdleAckInterval{8000};
    static constexpr std::uint64_t kResendAgeTimerMs = 300;
    static constexpr std::uint64_t kResendAgeReorderingMs = 30;
    static constexpr std::uint32_t kAckBurst = 10;
    // A datagram numbered further ahead than this is dropped: one datagram
    // must not open more gaps than a window's worth.
    static constexpr std::uint32_t kMaxPacketsAhead = 65536;

    PacketLossControl(std::weak_ptr<IUdpConnectionLink> connection,
                      std::shared_ptr<UdpStatisticsCollector> statistics,
                      klhelper::IOStrand& strand,
                      std::unique_ptr<CPacketGaps> gaps = std::make_unique<CPacketGaps>());
    ~PacketLossControl() override;

    UdpPacketNumber GetLastInOrder() const override;
    void Start() override;
    void Stop() override;
    UdpCmdBufferPtr ProcessReceived(const UdpCmdBufferPtr& buffer) override;
    UdpCmdBufferPtr GetNextDeliverable() override;
    void HandleUdpAckPackets(const klhelper::CCommand& cmd) override;
    virtual void SendAck();
    virtual void SendResendRequests(const std::vector<PacketRange>& ranges);
    void SendCacheChanged() override;

    // A strict receive cache has grown past its limit: the connection ends.
    bool IsReceiveCacheOverLimit() const;
    std::chrono::milliseconds GetAckInterval() const { return m_ackInterval; }
    const UdpPacketNumber& GetLastAcknowledged() const { return m_lastAcknowledged; }

private:
    UdpCmdBufferPtr Process(const UdpCmdBufferPtr& buffer);
    void SendResendRequest(std::uint32_t first, std::uint32_t last);
    void UpdateAckInterval();
    void StartAckTimer();
    void StartResendTimer();
    std::uint64_t ConnectionID() const;

    std::weak_ptr<IUdpConnectionLink> m_connection;
    std::shared_ptr<UdpStatisticsCollector> m_statistics;
    std::unique_ptr<CPacketGaps> m_gaps;
    std::shared_ptr<CReceiveCacheManager> m_caches;
    UdpPacketNumber m_lastAcknowledged;
    UdpPacketNumber m_highestReceived;
    // The highest received number when the last acknowledgement was sent.
    UdpPacketNumber m_highestAtLastAck;
    std::chrono::milliseconds m_ackInterval = kIdleAckInterval;
    std::unique_ptr<TransportTimer> m_ackTimer;
    std::unique_ptr<TransportTimer> m_resendTimer;
    bool m_started = false;
};

}  // namespace klasiolib

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "transport/udp/flow/PacketFlowControlBase.h"

namespace klhelper
{
class IOStrand;
}

namespace klasiolib
{

class CUDPSendCache;
class IUdpConnectionLink;
class TransportTimer;
class UdpStatisticsCollector;

// Flow control of a numbered connection: protected commands (112) and data
// streams (107) are sequenced and numbered 1, 2, … (unless unnumbered),
// protected ones also get a protection counter 1, 2, …; sent numbered
// datagrams stay in the send cache until acknowledged, and while it holds
// more than 40,960 bytes the connection is not told to send more. Owned by
// a shared pointer; every call on the connection's strand.
class PacketFlowControl : public PacketFlowControlBase
{
public:
    PacketFlowControl(std::weak_ptr<IUdpConnectionLink> connection,
                      std::shared_ptr<UdpStatisticsCollector> statistics);
    // With the connection's strand the stalled resend is repeated on a timer
    // (see ResendIfStalled); without it only acknowledgements and the send
    // loop repeat it.
    PacketFlowControl(std::weak_ptr<IUdpConnectionLink> connection,
                      std::shared_ptr<UdpStatisticsCollector> statistics,
                      klhelper::IOStrand& strand);
    ~PacketFlowControl() override;

    UdpPacketNumber GetLastPacketNumberSent() const override { return m_lastSent; }
    // Releases the cached datagrams up to the number (their acknowledgement
    // handlers are posted); an unset number releases nothing.
    void Acknowledge(const UdpPacketNumber& number) override;
    bool HasUnacknowledged() const override;
    // Acknowledges, then resends the awaited datagram if the window is
    // still full (see ResendIfStalled).
    void AcknowledgementReceived(const UdpPacketNumber& lastInOrder) override;
    // The stalled resend is repeated at most this often when an
    // acknowledgement or the send loop finds the window full, and at least
    // this often by the stall timer.
    static constexpr std::uint64_t kStalledResendSpacingMs = 30;
    static constexpr std::uint64_t kMinStalledResendIntervalUs = 1000;
    // The stall timer's interval: the smoothed time until a datagram is
    // acknowledged plus four times its variation, between 1 ms and
    // kStalledResendSpacingMs; kStalledResendSpacingMs before the first
    // measurement.
    std::uint64_t GetStalledResendIntervalUs() const;
    void Start() override {}
    void Stop() override;
    void OnSent(const UdpCmdBufferPtr& buffer) override;
    void TriggerSending() override;
    void PrepareOutgoing(const UdpCmdBufferPtr& buffer) override;
    void HandleResendPackets(const klhelper::CCommand& cmd) override;
    std::shared_ptr<CUDPSendCache> CopySendCache() const override;

    // Sends the cached datagrams numbered first … last again ahead of the
    // queue, counting the missing ones ("nf") from the range's length, so a
    // peer-chosen range costs only the cached entries. First − last when
    // first is after last (nothing resent), else 1.
    virtual std::uint32_t ResendRange(std::uint32_t first, std::uint32_t last);

    const CUDPSendCache& GetSendCache() const { return *m_sendCache; }

private:
    // A full window means the peer waits for the oldest cached datagram: its
    // resend request or our resend may have been lost, and nothing more
    // leaves until it arrives. When the window is found full (by the send
    // loop or by an acknowledgement) that datagram is sent again at once,
    // but not again within kStalledResendSpacingMs, instead of waiting for
    // the peer's next request (300 ms). While the window stays full the
    // stall timer sends it again after GetStalledResendIntervalUs: with the
    // window full nothing new leaves, so the peer has nothing to answer, and
    // a lost resend or a lost acknowledgement would otherwise wait for its
    // next timed acknowledgement (150 ms).
    void ResendIfStalled(bool fromTimer = false);
    void ResendAwaited(bool fromTimer);
    void StartStallTimer();
    // Each repeat of the same datagram by the timer doubles its interval, up
    // to kStalledResendSpacingMs, so that a peer that stopped answering is
    // not sent a datagram every millisecond.
    std::uint64_t StallTimerIntervalUs() const;
    static constexpr unsigned kMaxStallBackoff = 5;
    // One datagram at a time is timed from its send to the acknowledgement
    // that covers it, unless it is resent before.
    void TakeRoundTripSample(std::uint64_t sampleUs);
    void ForgetTimingOf(std::uint32_t first, std::uint32_t last);
    std::uint64_t ConnectionID() const;

    std::weak_ptr<IUdpConnectionLink> m_connection;
    std::shared_ptr<UdpStatisticsCollector> m_statistics;
    std::shared_ptr<CUDPSendCache> m_sendCache;
    std::uint32_t m_packetCounter = 0;
    UdpPacketNumber m_lastSent;
    UdpPacketNumber m_stalledResend;
    std::uint64_t m_stalledResendAtUs = 0;
    UdpPacketNumber m_timedPacket;
    std::uint64_t m_timedSentAtUs = 0;
    bool m_hasRoundTrip = false;
    std::uint64_t m_smoothedRoundTripUs = 0;
    std::uint64_t m_roundTripVariationUs = 0;
    std::unique_ptr<TransportTimer> m_stallTimer;
    bool m_stallTimerRunning = false;
    unsigned m_stallBackoff = 0;
    std::mutex m_protectionMutex;
    std::uint32_t m_protectionCounter = 0;
};

}  // namespace klasiolib

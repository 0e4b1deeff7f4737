#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "network/ipc/PacketQueue.h"
#include "network/sessions/datapath/DataCmdSender.h"
#include "network/sessions/datapath/WaitingScreenUpdates.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{
class CCommand;
class CStreamData;
}  // namespace klhelper

namespace klnetwork
{

class PacketTracer;

// The legacy data channel's sending side. Every BCommand for the partner is
// serialised into the outgoing byte stream of its flags (parameter 251, 136
// when absent; bit 3 deflates the stream), and the streams leave as numbered
// transport packets, one in flight at a time and always from the stream with
// the highest flags value first: CMD_DATA4 (12-byte header with the
// encryption marker and the stream's flags) to partners above protocol
// version 34, CMD_DATA3_ENCRYPTED (8-byte header) to older ones. The data
// bytes are encrypted with the session cipher's send direction as one key
// stream in sending order, and each packet is kept, as encrypted, in the
// resend queue until the partner acknowledges it (at most 8 MiB of them, the
// oldest going first). A session that reaches
// its partner through a meeting (a remote session ID for directed data)
// sends CMD_DATA_DIRECTED instead: unencrypted, unnumbered, never resent.
//
// A screen update waits beside its stream while a packet is under way or
// its stream still holds bytes, and enters the stream once that has run
// empty; a newer update that paints all of a waiting one's rectangle from
// its own data replaces it (WaitingScreenUpdates says when exactly). Any
// other command of the stream enters behind the waiting updates, so on a
// slow or lossy line the partner gets the newest picture of a region
// without the stale ones before it, and everything else in the order sent.
//
// Nothing leaves before the session cipher is ready; the routing handler
// calls SendAllData when the negotiation has finished. With a bandwidth
// limit, packets above 8,192 bytes are counted over the last 3,000 ms and
// sending pauses until their sum fits the limit.
//
// Threads: SendBCommand and SendRawData from any thread; completions, the
// partner's acknowledgements and resend requests and the timers on the I/O
// worker. The stream-map lock covers the whole of SendAllData (it is
// recursive, since a completion may come back inside a send). Timers hold
// the record only weakly; after OnSessionEnded no acknowledgement timer is
// armed. The record owns the sender for its whole life.
class LegacyDataCmdSender : public DataCmdSender
{
public:
    static constexpr std::uint8_t kFlagsDefault = 136;
    static constexpr std::uint8_t kFlagsRaw = 128;
    static constexpr std::uint8_t kFlagCompressed = 0x08;
    static constexpr int kPriorityData = 1003;
    static constexpr int kPriorityDirected = 1;
    // Partners above this protocol version take CMD_DATA4.
    static constexpr std::uint32_t kLastVersionWithShortHeader = 34;

    explicit LegacyDataCmdSender(KLSessionInformation& session);
    ~LegacyDataCmdSender() override;

    // Cancels the acknowledgement timer for good.
    void OnSessionEnded() override;

    void SendBCommand(const klhelper::BCommand& command) override;
    // Raw bytes on flags 128 (the session's stream header).
    void SendRawData(const std::uint8_t* bytes, std::uint32_t length);
    // Sends at most one packet; the completion sends the next. Virtual so
    // that tests of the callers can see the release.
    virtual void SendAllData();
    // Bytes per second, 0 for none.
    void SetBandwidthLimit(std::uint32_t bytesPerSecond);

    // The partner's acknowledgement: the resend queue forgets the packets
    // up to the ID.
    void AcknowledgeUpTo(std::int32_t packetId);
    // The partner asked again for the packets from first to last.
    void ResendPackets(std::int32_t first, std::int32_t last);
    // Asks the partner again for the packets from first to last.
    void RequestResend(std::int32_t first, std::int32_t last);
    void SendAck();
    void StartAckTimer();

    void HandleWrite(const std::shared_ptr<KLSessionInformation>& session,
                     const boost::system::error_code& error, bool largePacket);
    void HandleWait(const boost::system::error_code& error);

    std::size_t GetResendQueueCount() const { return m_resendQueue.Count(); }
    // Screen updates dropped for a newer one that covered them.
    std::uint64_t GetReplacedUpdateCount() const { return m_replacedUpdates.load(); }

private:
    std::shared_ptr<klhelper::CStreamData> StreamOf(std::uint8_t flags);
    bool WriteToStream(std::uint8_t flags, const klhelper::BCommand* command,
                       const std::uint8_t* bytes, std::uint32_t length);
    // Under the stream lock: whether a screen update of the stream waits
    // beside it rather than entering it now.
    bool UpdateWaits(std::uint8_t flags);
    // Under the stream lock: the command enters its stream behind the
    // stream's waiting updates.
    void EnterStream(std::uint8_t flags, const klhelper::BCommand& command);
    void FlushWaitingUpdates(std::uint8_t flags);
    // Under the stream lock: the waiting updates of every stream that has
    // run empty enter it.
    void ReleaseWaitingUpdates();
    PacketTracer& Tracer() const;
    // The header's size for the session's packet form and the packet's
    // limit; false (logged) while no packet can leave.
    bool ChoosePacketSizes(KLSessionInformation& session, bool directed, bool longHeader,
                           std::uint32_t& headerSize, std::uint32_t& maxPacketSize);
    // A packet that is not directed: its payload encrypted in place, its
    // header numbered with the acknowledgement, and a copy kept for resends.
    void SealNumberedPacket(KLSessionInformation& session, std::uint8_t* header, std::uint8_t* data,
                            std::uint32_t count, std::uint8_t flags, bool longHeader);
    void ForgetOldWindowEntries(std::uint64_t now);
    void Send(const klhelper::CCommand& command, int priority);
    void ArmTimer(std::shared_ptr<void>& slot, std::uint64_t milliseconds, bool acknowledgement);
    std::uint64_t Now() const;

    // Flags value to its outgoing stream, and the send cycle's state.
    std::recursive_mutex m_streamMutex;
    std::map<std::uint8_t, std::shared_ptr<klhelper::CStreamData>> m_streams;
    WaitingScreenUpdates m_waitingUpdates;
    std::atomic<std::uint64_t> m_replacedUpdates{0};
    bool m_sending = false;
    bool m_waiting = false;
    // (tick, length) of the packets above 8,192 bytes of the last 3,000 ms.
    std::deque<std::pair<std::uint64_t, std::uint32_t>> m_window;
    std::uint64_t m_windowSum = 0;
    std::atomic<std::uint32_t> m_bandwidthLimit{0};

    PacketQueue m_resendQueue;

    std::mutex m_timerMutex;
    std::shared_ptr<void> m_ackTimer;
    std::shared_ptr<void> m_waitTimer;
    bool m_stopped = false;
};

}  // namespace klnetwork

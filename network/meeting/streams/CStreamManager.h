#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/CCommand.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/streams/DataStreamPacket.h"
#include "network/meeting/streams/StreamRateLimits.h"
#include "network/meeting/streams/StreamRecords.h"
#include "network/sessions/datapath/DataAccumulator.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

class CPacketCache;

// This participant's view of the data streams of a meeting session: it
// joins the meeting, registers the streams this participant sends on,
// learns the other participants' streams from the router's meeting
// commands, routes every outgoing product command of the session into its
// stream, cuts the streams into CMD_DATA_STREAM packets (compressed,
// encrypted) and takes received packets apart again: in packet order, with
// early packets stored, duplicates dropped and reset points honoured.
//
// The scheduling of the packets (priorities, rate limits, congestion) is
// StreamManagerAsio's, the class the session creates; its strand runs every
// packet build and every received packet.
//
// Threads: meeting commands on the I/O worker; outgoing product commands on
// any thread; packet work on the strand. The main mutex (stream maps and
// slots), the private-streams, callbacks, requesters, pending-set and
// anticipated-packets mutexes and each stream's mutex are separate; meeting
// commands are sent only after they are released. Nothing calls back after
// the session ended.
class CStreamManager : public DataAccumulator
{
public:
    static constexpr std::uint8_t kClassMeeting = meetingcommand::kClass;
    static constexpr std::uint32_t kPredefinedSlots = 9;
    // How many stream IDs may have packets waiting for their registration,
    // and how long such packets wait.
    static constexpr std::size_t kMaxAnticipatedStreams = 16;
    static constexpr std::uint32_t kAnticipatedExpiryMs = 60000;
    // Commands are copied into a stream buffer in pieces of at most this.
    static constexpr std::uint32_t kCopyPiece = 10000;

    using Completion = std::function<void(const boost::system::error_code&)>;

    // One request for the next outgoing packet.
    struct GetOutgoingPacketResult
    {
        klhelper::CCommand packet;
        bool produced = false;
        std::vector<SendAcknowledgeTask> acknowledgements;
        // Milliseconds until a held-back stream may send; 0 none.
        std::uint32_t wait = 0;
        // The packet's send class bits (bit 0 starts a command, bit 1 the
        // queue is drained or waits at a command start, bit 2 per-command
        // stream).
        std::uint8_t sendClass = 0;
    };

    explicit CStreamManager(KLSessionInformation& session);
    ~CStreamManager() override;

    // Connects to the meeting-command receiver's filter and to the
    // meeting-command sender's filter and post-signal.
    void Initialize();
    void OnSessionCreated() override;

    // The local participant joins: `addParticipant` is its AddParticipant
    // command (type 4, class 6) with its own parameters written; `key` the
    // 48 bytes of stream key material.
    void JoinMeeting(const klhelper::ParticipantIdentifier& own, klhelper::BCommand addParticipant,
                     const std::uint8_t* key, std::uint32_t keyLength, bool markJoining);

    // The filter slot on the meeting-command receiver: true consumes.
    bool Received_MeetingCommand(klhelper::BCommand& command);
    // Every outgoing product command of the meeting session.
    virtual void OutgoingKLCommand(const klhelper::BCommand& command);
    bool GetPrivateStreamID(const klhelper::BCommand& command, std::uint32_t& streamID);
    // The participant that a private command's target names. Every
    // participant of a meeting names itself with its own machine's ID and
    // session ID; before the meeting tells this side who its partner is,
    // this side names the partner with the partner's ID and its own session
    // ID (the data channel stamps that name on the partner's commands, and
    // the local processes address the partner by it). So a target that the
    // meeting has not announced, in this session's ID and not the own
    // participant, names the partner: the one other participant of a
    // two-party session. Empty while that participant has not joined;
    // otherwise a target is taken as it is. Under the private-streams mutex.
    std::optional<klhelper::ParticipantIdentifier> ResolvePrivateTarget(
        const klhelper::ParticipantIdentifier& target) const;

    // For the session's meeting-command sender: its filter (true: nothing
    // leaves once this participant asked to leave) and its post-signal (a
    // sent registration remembers its requesting processes, the own
    // RemoveParticipant starts leaving, and parameter 1 becomes the own
    // participant). The manager's own meeting commands pass both too.
    bool FilterOutgoingMeetingCommand() const { return m_leaving; }
    void OnMeetingCommandSent(klhelper::BCommand& command);

    void CloseOwnScreenStreams();
    void CloseStreamsOfProcesses(std::uint32_t processMask);
    // When local processes leave: their streams close.
    void RemoveSubscribers(std::uint32_t processMask) { CloseStreamsOfProcesses(processMask); }

    // A received CMD_DATA_STREAM: posted to the strand.
    virtual void ReceivedDataStream(const klhelper::CCommand& packet);
    // Takes one received packet in (on the strand).
    void IncomingStreamCommand(const klhelper::CCommand& packet, bool fromCache);

    // Builds one packet of the stream within `budget` bytes of payload and
    // header (on the strand).
    bool BuildDataStreamPacket(OwnStream& stream, std::uint32_t budget, klhelper::CCommand& packet,
                               std::vector<SendAcknowledgeTask>& acknowledgements,
                               std::uint8_t& sendClass);

    // Scheduling (Part of the strand's work).
    void GetOutgoingPacket(std::uint32_t budget, GetOutgoingPacketResult& result);
    void SetLimitedStreams(const std::wstring& text, bool overwrite, bool share);
    void ReceivedCmdCongestionControl(const klhelper::CCommand& packet);
    void HandleSendAcknowledges(const std::vector<SendAcknowledgeTask>& tasks,
                                const boost::system::error_code& error);
    StreamRateLimits& GetRateLimits() { return m_rateLimits; }
    bool IsCongested() const { return m_congested; }

    // What tests and the strand read.
    klhelper::ParticipantIdentifier GetOwnParticipant() const;
    bool IsLeaving() const { return m_leaving; }
    std::shared_ptr<OwnStream> FindOwnStream(std::uint32_t streamID) const;
    std::shared_ptr<RemoteStream> FindRemoteStream(std::uint32_t streamID) const;
    std::size_t GetAnticipatedStreamCount() const;
    std::size_t GetPendingStreamCount() const;
    std::uint64_t GetCachedBytes() const { return *m_cachedBytes; }

    // The strand's operations (StreamManagerAsio supplies them).
    virtual void PostIncomingPacket(const klhelper::CCommand& packet, bool fromCache) = 0;
    virtual void SendTransportPacket(const klhelper::CCommand& packet, Completion sent) = 0;
    virtual void WakeSender() = 0;
    virtual bool RateLimitsApply() const = 0;

protected:
    // Sends a meeting command into the meeting through the session's
    // meeting-command sender (class 6 in CMD_MEETING_CONTROL through the
    // pseudo-routable handler); nothing once leaving.
    virtual void SendMeetingCommand(klhelper::BCommand& command);
    // The tick count (low 32 bits of the session environment's) and UTC
    // microseconds.
    virtual std::uint32_t NowTick() const;
    virtual std::int64_t NowMicros() const;

private:
    bool StreamRegistered(klhelper::BCommand& command);
    // The steps of a registration: the stream's record with its buffer, the
    // requester's mask, and an own stream's callback or predefined slot
    // (under the main mutex).
    std::shared_ptr<OwnStream> MakeRegisteredOwnStream(std::uint32_t compression);
    std::shared_ptr<RemoteStream> MakeRegisteredRemoteStream(std::uint32_t compression,
                                                             std::uint32_t streamID);
    void TakeRequesterMask(RegStreamInfo& info);
    void AdoptOwnStream(klhelper::BCommand& command, const std::shared_ptr<OwnStream>& ownStream);
    void ClaimPredefinedSlot(klhelper::BCommand& command, OwnStream& ownStream);
    bool StreamUnregistered(klhelper::BCommand& command);
    bool StreamSubscribed(klhelper::BCommand& command);
    bool ParticipantAdded(klhelper::BCommand& command);
    bool ParticipantRemoved(klhelper::BCommand& command);
    void ReceivedEndSession(klhelper::BCommand& command);
    // Under the main mutex.
    std::shared_ptr<klhelper::BCommand> BuildRegisterStream(std::uint32_t slot);
    void PrivateStreamRegistered(const klhelper::ParticipantIdentifier& target,
                                 std::uint32_t streamID);
    void QueueOutgoing(OwnStream& stream, const klhelper::BCommand& command);
    void MarkPending(const std::shared_ptr<OwnStream>& stream);
    void CloseStream(std::uint32_t streamID);

    // Packet building and taking in.
    void FillStreamBuffer(OwnStream& stream, std::uint32_t room, std::uint16_t& headerFlags,
                          std::uint8_t& sendClass);
    // The steps of BuildDataStreamPacket: the send counted against the
    // stream's rate, and the commands the packet completes released (their
    // acknowledgements collected).
    void AccountStreamSend(OwnStream& stream, std::uint32_t length);
    void ReleaseSentCommands(OwnStream& stream, std::uint32_t length, std::uint16_t& headerFlags,
                             std::vector<SendAcknowledgeTask>& acknowledgements);
    void Anticipate(const klhelper::CCommand& packet, std::uint32_t streamID);
    std::shared_ptr<CPacketCache> TakeAnticipated(std::uint32_t streamID);
    std::shared_ptr<CPacketCache> NewCache(std::uint32_t streamID) const;
    void TakePacket(RemoteStream& stream, const klhelper::CCommand& packet,
                    const DataStreamHeader& header);
    void ProcessCachedPackets(const std::shared_ptr<RemoteStream>& stream);
    void DeliverParsed(const std::shared_ptr<RemoteStream>& stream);

    // Scheduling.
    std::shared_ptr<OwnStream> SelectStream(std::uint32_t& shortestWait);
    void SendCongestionStatus();

    mutable std::mutex m_mainMutex;
    std::map<std::uint32_t, std::shared_ptr<OwnStream>> m_ownStreams;
    std::map<std::uint32_t, std::shared_ptr<RemoteStream>> m_remoteStreams;
    std::array<PredefinedStream, kPredefinedSlots> m_slots;

    mutable std::mutex m_pendingMutex;
    std::vector<std::shared_ptr<OwnStream>> m_pending;
    StreamRateLimits m_rateLimits;
    std::atomic<bool> m_congested{false};
    std::atomic<bool> m_shareLimits{false};

    struct Anticipated
    {
        std::shared_ptr<CPacketCache> cache;
        std::uint32_t since = 0;
    };
    mutable std::mutex m_anticipatedMutex;
    std::map<std::uint32_t, Anticipated> m_anticipated;
    std::shared_ptr<std::atomic<std::uint64_t>> m_cachedBytes;

    struct PrivateStream
    {
        std::uint32_t streamID = 0;
        std::deque<std::shared_ptr<klhelper::BCommand>> waiting;
    };
    std::mutex m_privateMutex;
    std::map<klhelper::ParticipantIdentifier, PrivateStream> m_privateStreams;
    // Private commands to the partner that wait for its join, in order, and
    // the participants the meeting announced (both under the mutex above).
    std::deque<std::shared_ptr<klhelper::BCommand>> m_waitingForPartner;
    std::set<klhelper::ParticipantIdentifier> m_announced;

    std::mutex m_callbacksMutex;
    std::map<std::uint32_t, std::function<void(std::uint32_t)>> m_callbacks;

    mutable std::mutex m_ownMutex;
    klhelper::ParticipantIdentifier m_own;

    DataStreamCipher m_cipher;
    std::atomic<bool> m_leaving{false};

    std::mutex m_requestersMutex;
    std::map<std::uint32_t, std::uint32_t> m_requesters;

    // Cut when the manager goes, even if the session record stays.
    boost::signals2::scoped_connection m_receiverConnection;
    boost::signals2::scoped_connection m_senderFilterConnection;
    boost::signals2::scoped_connection m_senderPostConnection;
};

}  // namespace klnetwork

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "network/meeting/MeetingControlFactories.h"
#include "transport/base/PostCompletion.h"

namespace klasiolib
{

class CParticipantRouter;
class CPriorizedCommandFactory;
class DataStreamRouter;
class IRemoteSender;

enum MeetingControlMode : std::uint32_t
{
    // Runs the meeting: assigns stream IDs, checks private streams, answers.
    ModeActive = 0,
    // The router server asked for the meeting; answers as ModeActive.
    ModeHandedOver = 1,
    // Takes over a meeting whose IDs were assigned elsewhere: holds ordinary
    // commands back and answers nobody.
    ModeAchieving = 3,
};

// Result codes of the answers (their parameter 4).
enum MeetingControlResult : std::uint32_t
{
    ResultDone = 0,
    ResultCacheFailed = 1,
    ResultNotSubscriber = 3,
    ResultUnknownParticipant = 4,
    ResultStreamExists = 5,
    ResultAlreadySubscribed = 7,
    ResultParticipantExists = 8,
    ResultInvalidPrivateTarget = 9,
    ResultNoDiskSpace = 10,
    ResultNotSubscribed = 11,
};

struct SParticipantStatistics
{
    klhelper::ParticipantIdentifier participant;
    std::uint32_t roles = 0;
    std::wstring connection;
    std::uint32_t joinSeconds = 0;
    std::uint32_t leaveSeconds = 0;
    bool removed = false;
};

// "[high,low]", as the meeting control's log lines name a participant.
std::wstring ParticipantText(const klhelper::ParticipantIdentifier& identifier);

// The statistics record as the master's meeting report carries it.
klhelper::ByteArrayTuple SerializeParticipantStatistics(const SParticipantStatistics& record);

// A meeting command as a meeting control sends it: parameter 6 marks it as
// produced here unless parameter 5 (a state transfer, which must arrive
// unmarked) is set.
klhelper::CCommand MakeMeetingControlCommand(klhelper::BCommand command);
klhelper::CCommand MakeMeetingAuthenticationCommand(const klhelper::BCommand& command);

// The router's part of one meeting, played inside this process: the
// participants (each a participant router over the sender of its session),
// the streams they registered (each a data-stream router) and who subscribes
// to which. It answers the meeting commands addressed to the router,
// forwards the others from one participant to another and hands each
// data-stream packet to its stream's router. Whatever it forwards or
// answers names as its sender (parameter 1) the participant whose session
// it came through, which the receivers rely on; a packet reaches a stream
// only from its source's session.
//
// Threads: the entry points from any thread (the network's receive path and
// the local client's send path at once); the end-meeting timer completes on
// the I/O worker. One recursive main lock guards the tables, the last
// stream ID and the figures; a stream router's lock is only ever taken
// inside it. The held-back queue has a lock of its own. Handlers passed in
// are completed through the I/O service, never inside the call.
class CMeetingControl : public IMeetingControlLink,
                        public std::enable_shared_from_this<CMeetingControl>
{
public:
    using Handler = CompletionHandler;
    // Starts a one-shot wait; releasing the handle cancels it. The default
    // runs on the process-wide I/O service.
    using TimerStarter =
        std::function<std::shared_ptr<void>(std::chrono::milliseconds, std::function<void()>)>;
    using SecondsClock = std::function<std::uint64_t()>;

    // How long a meeting whose last organizer dropped out goes on.
    static constexpr std::chrono::minutes kEndMeetingWait{10};

    CMeetingControl(MeetingControlMode mode, std::uint32_t ownerId,
                    std::shared_ptr<IStreamWriterFactory> writerFactory,
                    std::shared_ptr<IStreamReaderFactory> readerFactory,
                    std::shared_ptr<IParticipantRouterFactory> routerFactory,
                    std::shared_ptr<CPriorizedCommandFactory> commandFactory,
                    std::uint32_t meetingKind);
    ~CMeetingControl() override;
    CMeetingControl(const CMeetingControl&) = delete;
    CMeetingControl& operator=(const CMeetingControl&) = delete;

    // For tests: the clock of the statistics and the end-meeting timer.
    void SetClock(SecondsClock clock, TimerStarter timers);

    // One CMD_MEETING_CONTROL packet from `sender`. `forwarder` carries
    // commands that another meeting control marked (may point to empty).
    virtual void CmdMeetingControl(const klhelper::CCommand& command,
                                   const std::shared_ptr<IRemoteSender>& sender,
                                   std::shared_ptr<IRemoteSender>* forwarder, bool replay,
                                   Handler completion, Handler acknowledgement);
    // One CMD_DATA_STREAM packet.
    void CmdDataStream(const klhelper::CCommand& command,
                       const std::shared_ptr<IRemoteSender>& sender, bool replay,
                       Handler completion, Handler acknowledgement);

    virtual std::wstring GetConnectionInfo(const std::shared_ptr<IRemoteSender>& sender) = 0;
    virtual bool AcceptSession(const std::shared_ptr<IRemoteSender>& sender);
    virtual void SetMode(MeetingControlMode mode);
    virtual void OnOrganizerAppointed(const std::shared_ptr<CParticipantRouter>& router);

    MeetingControlMode GetMode() const { return m_mode.load(); }
    void SetPseudoRouted(bool routed) { m_pseudoRouted.store(routed); }
    void SetCommitHandler(std::shared_ptr<IStreamCommitHandler> handler);
    std::uint32_t GetMeetingKind() const { return m_meetingKind; }
    std::uint64_t GetInstanceNumber() const { return m_instance; }

    std::shared_ptr<CParticipantRouter> FindParticipant(const klhelper::ParticipantIdentifier& id);
    bool HasParticipant(const klhelper::ParticipantIdentifier& id);
    std::shared_ptr<DataStreamRouter> FindStream(std::uint32_t streamID);
    bool HasStream(std::uint32_t streamID);
    std::shared_ptr<CParticipantRouter> FindParticipantBySession(
        const std::shared_ptr<IRemoteSender>& sender);
    std::vector<std::shared_ptr<CParticipantRouter>> GetParticipants();
    std::size_t GetQueuedCount();

    // A registered stream as a router server that takes the meeting over
    // learns it: its registration, and its router for the subscribers.
    struct RegisteredStream
    {
        klhelper::BCommand registration;
        std::shared_ptr<DataStreamRouter> router;
    };
    using TablesReader =
        std::function<void(const std::vector<std::shared_ptr<CParticipantRouter>>& participants,
                           const std::vector<RegisteredStream>& streams)>;
    // Runs `read` under the main lock with the participants in identifier
    // order and the streams in ID order, so that nothing changes between
    // reading the tables and handing them on.
    void ReadTables(const TablesReader& read);
    // The last stream ID given out. A meeting control that replaces another
    // one of the same meeting continues after it: the participants still
    // hold the old IDs.
    std::uint32_t GetLastStreamID();
    void ContinueStreamIDsAfter(std::uint32_t streamID);

    std::uint32_t GetMaxParticipantCount();
    std::uint32_t GetSecondsToMaxParticipants() const { return m_secondsToMax.load(); }
    std::vector<SParticipantStatistics> GetParticipantStatistics();
    void RecordAllParticipantsLeft(bool removed);

    // IMeetingControlLink
    std::shared_ptr<CPriorizedCommandFactory> GetPriorizedCommandFactory() const override;
    std::uint32_t NextPacketSequence() override;

    // Sending.
    bool SendToParticipant(const klhelper::CCommand& command,
                           const std::shared_ptr<CParticipantRouter>& router);
    bool SendAnswer(klhelper::BCommand command, const std::shared_ptr<CParticipantRouter>& router,
                    std::uint32_t result);
    void BroadcastAnswer(klhelper::BCommand command, std::uint32_t result,
                         const klhelper::ParticipantIdentifier& except);
    void SendToAllExcept(const klhelper::CCommand& command,
                         const klhelper::ParticipantIdentifier& except);

protected:
    // What the meeting control knows of a registered stream beyond its
    // router.
    struct StreamRecord
    {
        std::shared_ptr<DataStreamRouter> router;
        klhelper::ParticipantIdentifier source;
        std::uint32_t type = 0;
        std::uint8_t priority = 0;
        bool autoSubscribe = false;
        bool commandStart = false;
        bool isPrivate = false;
        std::uint32_t compression = 0;
        bool cached = false;
        std::uint64_t requiredFeatures = 0;
        klhelper::ParticipantIdentifier target;
    };

private:
    struct QueuedCommand
    {
        klhelper::CCommand command;
        std::weak_ptr<IRemoteSender> sender;
        Handler completion;
        Handler acknowledgement;
    };

    bool IsAchieving() const { return m_mode.load() == ModeAchieving; }
    bool IsQueueable(const klhelper::BCommand& command) const;
    // A command another meeting control sent on to the partner it is for.
    void ForwardFromOtherControl(const klhelper::CCommand& command,
                                 const klhelper::BCommand& bcommand,
                                 std::shared_ptr<IRemoteSender>* forwarder);
    // A command that names a participant of another session in parameter 1,
    // or closes a stream of another participant: dropped with a line. A
    // command passed on to others is checked by ForwardedForAnotherSession
    // (and may be given its sender there).
    bool ActsForAnotherSession(klhelper::BCommand& bcommand,
                               const std::shared_ptr<IRemoteSender>& sender);
    // A forwarded command whose parameter 1 is not the participant of the
    // session it came through (a session of no participant speaks for
    // nobody): dropped with a line. Without parameter 1 it is given that
    // participant.
    bool ForwardedForAnotherSession(klhelper::BCommand& bcommand,
                                    const std::shared_ptr<IRemoteSender>& sender);
    // A data-stream packet came through the session of its stream's source.
    static bool ComesFromSource(const DataStreamRouter& stream,
                                const std::shared_ptr<IRemoteSender>& sender);
    void DispatchMeetingCommand(klhelper::BCommand& bcommand,
                                const std::shared_ptr<IRemoteSender>& sender);
    void Received_MeetingStreamCommit(klhelper::BCommand& bcommand,
                                      const std::shared_ptr<IRemoteSender>& sender);
    void Received_UnknownMeetingCommand(klhelper::BCommand& command);

    // Streams and subscriptions.
    void Received_MeetingRegisterStream(klhelper::BCommand& command,
                                        const std::shared_ptr<IRemoteSender>& sender);
    // The steps of a registration: its ID, its record and router, its cache
    // file (false once the refusal went out), and the answers once it is in.
    std::uint32_t AssignStreamID(klhelper::BCommand& command);
    static StreamRecord ReadStreamRecord(const klhelper::BCommand& command,
                                         const klhelper::ParticipantIdentifier& source);
    std::shared_ptr<DataStreamRouter> MakeStreamRouter(
        const StreamRecord& stream, std::uint32_t streamID,
        const std::shared_ptr<CParticipantRouter>& sourceRouter);
    bool AttachCacheWriter(const klhelper::BCommand& command, const StreamRecord& stream,
                           std::uint32_t streamID,
                           const std::shared_ptr<CParticipantRouter>& sourceRouter);
    void AnnounceRegisteredStream(const klhelper::BCommand& command, const StreamRecord& stream,
                                  const std::shared_ptr<CParticipantRouter>& sourceRouter,
                                  const std::shared_ptr<CParticipantRouter>& targetRouter);
    void Received_MeetingCloseStream(klhelper::BCommand& command);
    void Received_MeetingSubscribeStream(klhelper::BCommand& command);
    void CloseStream(std::uint32_t streamID, const klhelper::ParticipantIdentifier& participant,
                     klhelper::BCommand& command);
    std::uint32_t AddSubscriber(const StreamRecord& stream,
                                const std::shared_ptr<CParticipantRouter>& router,
                                const klhelper::ParticipantIdentifier& requester);
    std::uint32_t RemoveSubscriber(const StreamRecord& stream,
                                   const klhelper::ParticipantIdentifier& subscriber,
                                   const klhelper::ParticipantIdentifier& requester);
    void SendSubscribeAnswer(const StreamRecord& stream,
                             const std::shared_ptr<CParticipantRouter>& participant,
                             const klhelper::ParticipantIdentifier& requester, bool subscribed,
                             std::uint32_t result);
    void ResetCachedStreams();
    void NotifyResetStreams();
    static klhelper::BCommand MakeRegisterStreamCommand(const StreamRecord& stream);
    StreamRecord* FindStreamRecord(std::uint32_t streamID);

    // Participants and the end of the meeting.
    void Received_MeetingAddParticipant(klhelper::BCommand& command,
                                        const std::shared_ptr<IRemoteSender>& sender);
    void AddParticipant(const klhelper::BCommand& command,
                        const std::shared_ptr<IRemoteSender>& sender);
    void Received_MeetingRemoveParticipant(klhelper::BCommand& command);
    void RemoveParticipant(const std::shared_ptr<CParticipantRouter>& router, bool disconnect,
                           std::uint32_t reason, bool endMeeting);
    void Received_MeetingChangeRole(klhelper::BCommand& command);
    void Received_MeetingEndSession(const std::shared_ptr<IRemoteSender>& sender);
    void Received_MeetingPRRemovePartner(const std::shared_ptr<IRemoteSender>& sender);
    void EndMeeting(bool immediately);
    bool IsLastOrganizer(const std::shared_ptr<CParticipantRouter>& router);
    void StartEndMeetingTimer();
    void CancelEndMeetingTimer();
    void RecordParticipantJoined(const std::shared_ptr<CParticipantRouter>& router);
    void RecordParticipantLeft(const std::shared_ptr<CParticipantRouter>& router, bool removed);
    std::uint32_t SecondsSinceCreation() const;

    const std::uint32_t m_ownerId;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<CParticipantRouter>> m_participants;
    std::map<std::uint32_t, StreamRecord> m_streams;
    std::uint32_t m_lastStreamID = 0;
    mutable std::recursive_mutex m_mutex;
    const std::shared_ptr<IStreamWriterFactory> m_writerFactory;
    const std::shared_ptr<IStreamReaderFactory> m_readerFactory;
    const std::shared_ptr<IParticipantRouterFactory> m_routerFactory;
    std::atomic<MeetingControlMode> m_mode;
    std::uint32_t m_maxParticipants = 0;
    std::atomic<std::uint32_t> m_secondsToMax{0};
    const std::shared_ptr<CPriorizedCommandFactory> m_commandFactory;
    std::shared_ptr<void> m_endMeetingTimer;
    std::map<klhelper::ParticipantIdentifier, SParticipantStatistics> m_statistics;
    SecondsClock m_clock;
    TimerStarter m_timers;
    std::uint64_t m_creationSeconds = 0;
    std::deque<QueuedCommand> m_queue;
    std::recursive_mutex m_queueMutex;
    std::atomic<bool> m_pseudoRouted{false};
    std::atomic<bool> m_ending{false};
    std::shared_ptr<IStreamCommitHandler> m_commitHandler;
    std::atomic<std::uint32_t> m_packetSequence{0};
    const std::uint64_t m_instance;
    const std::uint32_t m_meetingKind;
};

}  // namespace klasiolib

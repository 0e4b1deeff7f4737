#pragma once

#include <memory>

#include "network/meeting/MeetingControlFactories.h"

namespace klhelper
{
class BCommand;
}

namespace klasiolib
{
class CParticipantRouter;
class DataStreamRouter;
class IRemoteSender;
}  // namespace klasiolib

namespace klnetwork
{

class CPseudoRouter;

// The commit handler of a meeting that this machine routes itself, for the
// moment a router server asks for the meeting: it hears the router's
// MeetingCommitControl commands and replays the meeting as meeting commands
// the router takes over (begin, this side's participant, one remote
// participant, every stream with its subscribers, end). The others of the
// meeting reach the router through their own sessions.
//
// It keeps its pseudo router weakly and does nothing once that is gone.
//
// Threads: StreamCommitted on the thread that delivers the router's command,
// the replay on the one that sends the state. The replay holds the meeting
// control's main lock while it reads and sends: the target sender must not
// take it.
class CStreamSendHandler : public klasiolib::IStreamCommitHandler
{
public:
    // MeetingCommitControl states (parameter 100).
    static constexpr std::uint32_t kStateRequest = 1;
    static constexpr std::uint32_t kStateBegin = 2;
    static constexpr std::uint32_t kStateEnd = 3;
    static constexpr std::uint32_t kStateConfirmed = 4;

    explicit CStreamSendHandler(std::weak_ptr<CPseudoRouter> router);

    void StreamCommitted(const klhelper::BCommand& command,
                         const std::shared_ptr<klasiolib::IRemoteSender>& sender) override;
    void AddParticipantWhileAchieving(const klhelper::BCommand& command) override;

    // Replays the meeting to `target`; `local` is the sender of this side's
    // own participant.
    void SendMeetingConfiguration(const std::shared_ptr<klasiolib::IRemoteSender>& local,
                                  const std::shared_ptr<klasiolib::IRemoteSender>& target);
    static void SendParticipantToRemoteSender(
        const std::shared_ptr<klasiolib::CParticipantRouter>& participant,
        const std::shared_ptr<klasiolib::IRemoteSender>& target);
    static void SendStreamToRemoteSender(const klhelper::BCommand& registration,
                                         const std::shared_ptr<klasiolib::DataStreamRouter>& stream,
                                         const std::shared_ptr<klasiolib::IRemoteSender>& target);

private:
    const std::weak_ptr<CPseudoRouter> m_router;
};

}  // namespace klnetwork

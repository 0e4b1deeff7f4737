#include "network/meeting/CStreamSendHandler.h"

#include "core/identity/ParticipantIdentifier.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/MeetingCommands.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klnetwork
{
namespace
{
// Marks a state transfer: the router takes it as the meeting's state, not
// as a request.
constexpr std::uint32_t kSshSendPriority = 1003;

void SshAddByte(klhelper::BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

// Parameters 5 and 4 that every command of the replay carries.
void SshMarkTransfer(klhelper::BCommand& command)
{
    SshAddByte(command, meetingcommand::kParamReplayed, 1);
    command.AddParamUInt(meetingcommand::kParamResult, 0);
}

void SshSend(const klhelper::BCommand& command,
             const std::shared_ptr<klasiolib::IRemoteSender>& target)
{
    if (target)
    {
        target->SendCmd(klasiolib::MakeMeetingControlCommand(command), {}, {}, kSshSendPriority);
    }
}

klhelper::BCommand SshCommit(std::uint32_t state)
{
    klhelper::BCommand command(meetingcommand::kCommitControl, meetingcommand::kClass, nullptr);
    command.AddParamUInt(meetingcommand::commitcontrol::kParamState, state);
    SshMarkTransfer(command);
    return command;
}
}  // namespace

CStreamSendHandler::CStreamSendHandler(std::weak_ptr<CPseudoRouter> router)
    : m_router(std::move(router))
{
}

void CStreamSendHandler::StreamCommitted(const klhelper::BCommand& command,
                                         const std::shared_ptr<klasiolib::IRemoteSender>&)
{
    const auto router = m_router.lock();
    if (!router)
    {
        return;
    }
    switch (command.GetParamUInt(meetingcommand::commitcontrol::kParamState).second)
    {
        case kStateRequest:
            // Before the replay starts: from here on the session's commands
            // pass the pseudo router by.
            if (const auto session = router->GetPseudoRoutingSession())
            {
                session->SetMode(klasiolib::ModeHandedOver);
            }
            router->HandOverToRouter();
            return;
        case kStateConfirmed:
            router->MeetingControlSent();
            return;
        default:
            return;
    }
}

void CStreamSendHandler::AddParticipantWhileAchieving(const klhelper::BCommand&) {}

void CStreamSendHandler::SendMeetingConfiguration(
    const std::shared_ptr<klasiolib::IRemoteSender>& local,
    const std::shared_ptr<klasiolib::IRemoteSender>& target)
{
    const auto router = m_router.lock();
    const auto session = router ? router->GetPseudoRoutingSession() : nullptr;
    if (!session)
    {
        return;
    }
    klhelper::BCommand begin = SshCommit(kStateBegin);
    begin.AddParamUInt(meetingcommand::commitcontrol::kParamMeetingKind, session->GetMeetingKind());
    SshSend(begin, target);
    session->ReadTables(
        [&](const std::vector<std::shared_ptr<klasiolib::CParticipantRouter>>& participants,
            const std::vector<klasiolib::CMeetingControl::RegisteredStream>& streams)
        {
            std::shared_ptr<klasiolib::CParticipantRouter> own;
            std::shared_ptr<klasiolib::CParticipantRouter> remote;
            for (const auto& participant : participants)
            {
                (participant->GetRemoteSession() == local ? own : remote) = participant;
            }
            SendParticipantToRemoteSender(own, target);
            if (remote)
            {
                SendParticipantToRemoteSender(remote, target);
            }
            for (const auto& stream : streams)
            {
                SendStreamToRemoteSender(stream.registration, stream.router, target);
            }
            SshSend(SshCommit(kStateEnd), target);
        });
}

void CStreamSendHandler::SendParticipantToRemoteSender(
    const std::shared_ptr<klasiolib::CParticipantRouter>& participant,
    const std::shared_ptr<klasiolib::IRemoteSender>& target)
{
    if (!participant)
    {
        klhelper::Log(L"CStreamSendHandler::SendParticipantToRemoteSender  participant is NULL",
                      klhelper::LogLevelError);
        return;
    }
    klhelper::BCommand add(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    participant->WriteToCommand(add);
    SshMarkTransfer(add);
    SshSend(add, target);
}

void CStreamSendHandler::SendStreamToRemoteSender(
    const klhelper::BCommand& registration,
    const std::shared_ptr<klasiolib::DataStreamRouter>& stream,
    const std::shared_ptr<klasiolib::IRemoteSender>& target)
{
    klhelper::BCommand registered = registration;
    SshAddByte(registered, meetingcommand::kParamReplayed, 1);
    SshSend(registered, target);
    if (!stream)
    {
        return;
    }
    for (const klhelper::ParticipantIdentifier& subscriber : stream->GetSubscriberIDs())
    {
        klhelper::BCommand subscribe(meetingcommand::kSubscribeStream, meetingcommand::kClass,
                                     nullptr);
        SshAddByte(subscribe, meetingcommand::subscribestream::kParamSubscribe, 1);
        SshAddByte(subscribe, meetingcommand::kParamReplayed, 1);
        subscribe.AddParamUInt(meetingcommand::kParamStreamId, stream->GetStreamID());
        subscribe.AddParamUInt(meetingcommand::kParamResult, 0);
        subscribe.AddParam(meetingcommand::kParamSource,
                           klhelper::SerializeParticipantIdentifier(subscriber));
        SshSend(subscribe, target);
    }
}

}  // namespace klnetwork

#include "network/meeting/CStreamManager.h"

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "network/meeting/CPersistentParticipantManager.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kSmParamSource = 1;
constexpr std::uint8_t kSmParamError = 4;
constexpr std::uint8_t kSmParamControlMark = 6;
constexpr std::uint8_t kSmParamRemoveReason = 102;
constexpr std::uint8_t kSmTypeAddParticipant = 4;
constexpr std::uint8_t kSmTypeRemoveParticipant = 5;
constexpr std::uint8_t kSmTypeEndSession = 9;
// The close reason of a participant that the meeting removed.
constexpr int kSmReasonRemoved = 23;
}  // namespace

void CStreamManager::OnSessionCreated()
{
    KLSessionInformation& session = GetSession();
    if (session.setup && session.setup->meetingCommandReceiver)
    {
        m_receiverConnection = session.setup->meetingCommandReceiver->GetFilterSignal().connect(
            [this](klhelper::BCommand& command) { return Received_MeetingCommand(command); });
    }
}

bool CStreamManager::Received_MeetingCommand(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    const auto error = command.GetParamUInt(kSmParamError);
    if (error.first == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CStreamManager[%1%]::Received_MeetingCommand(): "
                                L"received MeetingCommand without error parameter "
                                L"(command type %2%, source%3%) %4%") %
                session.sessionID % static_cast<int>(command.GetCommandType()) %
                klhelper::DeserializeParticipantIdentifier(command.GetParam(kSmParamSource))
                    .ToInt64() %
                command.ToString(),
            klhelper::LogLevelCritical);
        return true;
    }
    command.RemoveParam(kSmParamControlMark);
    if (error.second != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::Received_MeetingCommand(): "
                                          L"received MeetingCommand with error %2%, ignoring "
                                          L"command %3%: %4%") %
                          session.sessionID % error.second %
                          static_cast<int>(command.GetCommandType()) % command.ToString(),
                      klhelper::LogLevelError);
        return true;
    }
    switch (command.GetCommandType())
    {
        case kSmTypeAddParticipant:
            return !ParticipantAdded(command);
        case kSmTypeRemoveParticipant:
            return !ParticipantRemoved(command);
        case kSmTypeEndSession:
            klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ReceivedEndSession(): "
                                              L"reason=%2%") %
                              session.sessionID % command.GetParamUInt(100).second,
                          klhelper::LogLevelInfo);
            return true;
        default:
            return false;
    }
}

bool CStreamManager::ParticipantAdded(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (!session.participantManager || session.participantManager->AddParticipant(command) !=
                                           klclientbase::CParticipantManagerBase::kDone)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ParticipantAdded(): Participant "
                                          L"add failed ") %
                          session.sessionID,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

bool CStreamManager::ParticipantRemoved(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    const klhelper::ParticipantIdentifier removed =
        klhelper::DeserializeParticipantIdentifier(command.GetParam(kSmParamSource));
    if (!session.participantManager || session.participantManager->RemoveParticipant(removed) !=
                                           klclientbase::CParticipantManagerBase::kDone)
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"CStreamManager::ParticipantRemoved: Participant "
                                      L"removed: %1%") %
                      removed.ToInt64(),
                  klhelper::LogLevelVerbose);
    if (removed == session.participantManager->OwnIdentifier())
    {
        klhelper::Log(
            L"CStreamManager::ParticipantRemoved: Our own participant was removed, we "
            L"must terminate our session",
            klhelper::LogLevelInfo);
        const std::uint32_t reason = command.GetParamUInt(kSmParamRemoveReason).second;
        if (session.sessionControl)
        {
            session.sessionControl->CloseSession(reason != 0 ? static_cast<int>(reason)
                                                             : kSmReasonRemoved);
        }
    }
    return true;
}

void CStreamManager::ReceivedDataStream(const klhelper::CCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ReceivedDataStream(): no data "
                                      L"streams in this program, %2% bytes dropped") %
                      GetSession().logNumber % command.GetLength(),
                  klhelper::LogLevelWarning);
}

void CStreamManager::OutgoingKLCommand(const klhelper::BCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::OutgoingKLCommand(): no data "
                                      L"streams in this program, command %2% dropped") %
                      GetSession().logNumber % static_cast<int>(command.GetCommandType()),
                  klhelper::LogLevelWarning);
}

// No stream has a subscriber yet: nothing to remove.
void CStreamManager::RemoveSubscribers(std::uint32_t) {}

}  // namespace klnetwork

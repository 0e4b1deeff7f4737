#include "network/meeting/MeetingCommandSender.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
}  // namespace

void MeetingCommandSender::DefaultHandler(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (!session.setup || !session.setup->partnerCanMeetingCommands.load())
    {
        klhelper::Log(
            L"MeetingCommandSender::DefaultHandler(): "
            L"m_PartnerCanMeetingCommands==false: invalid MeetingCommand " +
                command.ToString(),
            klhelper::LogLevelError);
        return;
    }
    if (!command.HasParam(meetingcommand::kParamSource))
    {
        const klhelper::ParticipantIdentifier own =
            session.participantManager ? session.participantManager->OwnIdentifier()
                                       : session.participantIdentifier;
        command.AddParam(meetingcommand::kParamSource,
                         klhelper::SerializeParticipantIdentifier(own));
    }
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    if (bytes.Length() == 0)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingCommandSender[%1%]::HandleBCommandInternal(): "
                                          L"bcmd serialize failed!") %
                          session.sessionID,
                      klhelper::LogLevelError);
        return;
    }
    const klhelper::CCommand packet(klhelper::CMD_MEETING_CONTROL, bytes.Data(),
                                    static_cast<std::uint32_t>(bytes.Length()));
    if (session.setup->pseudoRoutableCmdHandler)
    {
        session.setup->pseudoRoutableCmdHandler->SendCCommand(packet, nullptr, nullptr);
    }
}

}  // namespace klnetwork

#include "network/meeting/MeetingCommandReceiver.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{
namespace
{
}  // namespace

void MeetingCommandReceiver::DefaultHandler(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (command.GetCommandType() == meetingcommand::kCommitControl)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingCommandReceiver[%1%]::DefaultHandler(): "
                                          L"MeetingCommitControl state=%2%") %
                          session.logNumber %
                          command.GetParamUInt(meetingcommand::commitcontrol::kParamState).second,
                      klhelper::LogLevelVerbose);
        return;
    }
    if (!session.participantManager)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingCommandReceiver[%1%]::DefaultHandler(): no "
                                          L"participant manager, command type %2% dropped") %
                          session.logNumber % static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelWarning);
        return;
    }
    session.participantManager->HandleMeetingCommand(command);
}

}  // namespace klnetwork

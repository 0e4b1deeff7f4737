#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireLogicBase.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"

namespace klgui
{

klhelper::BCommand KLWidgetAudioConferenceAcquireLogicBase::BuildStatusCommand(std::uint32_t status)
{
    klhelper::BCommand command = conference_command::Make();
    command.AddParamUInt(conference_command::kParamStatus, status);
    return command;
}

void KLWidgetAudioConferenceAcquireLogicBase::SendStatusCommand(std::uint32_t status)
{
    const auto send = GetAudioConferenceServices().sendCommandToAllIncoming;
    if (!send)
    {
        klhelper::Log(
            L"KLWidgetAudioConferenceAcquireLogicBase::SendStatusCommand: no incoming "
            L"sessions to tell",
            klhelper::LogLevelWarning);
        return;
    }
    send(BuildStatusCommand(status));
}

}  // namespace klgui

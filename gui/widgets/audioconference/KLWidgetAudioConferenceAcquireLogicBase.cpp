#include "gui/widgets/audioconference/KLWidgetAudioConferenceAcquireLogicBase.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"

namespace klgui
{

namespace
{
constexpr std::uint8_t kConferenceCommandType = 48;
constexpr std::uint32_t kConferenceRouting = 2;
constexpr std::uint8_t kParamStatus = 5;
}  // namespace

klhelper::BCommand KLWidgetAudioConferenceAcquireLogicBase::BuildStatusCommand(std::uint32_t status)
{
    klhelper::BCommand command(kConferenceCommandType, kConferenceRouting);
    command.AddParamUInt(kParamStatus, status);
    return command;
}

void KLWidgetAudioConferenceAcquireLogicBase::SendStatusCommand(std::uint32_t status)
{
    const auto send = GetAudioConferenceServices().sendCommandToAllIncoming;
    if (!send)
    {
        klhelper::Log(L"KLWidgetAudioConferenceAcquireLogicBase::SendStatusCommand: no incoming "
                      L"sessions to tell",
                      klhelper::LogLevelWarning);
        return;
    }
    send(BuildStatusCommand(status));
}

}  // namespace klgui

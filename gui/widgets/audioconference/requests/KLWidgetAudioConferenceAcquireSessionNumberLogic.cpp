#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace
{

using Logic = KLWidgetAudioConferenceAcquireSessionNumberLogic;

const Logic::Texts kSessionNumberTexts = {
    L"KLWidgetAudioConferenceAcquireSessionNumberLogic", L"session number",
    L"Session number not received from the partner. Timeout", nullptr};

}  // namespace

std::shared_ptr<Logic> KLWidgetAudioConferenceAcquireSessionNumberLogic::Create(
    ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
{
    return std::make_shared<Logic>(PrivateTag{}, std::move(callback), std::move(timers));
}

KLWidgetAudioConferenceAcquireSessionNumberLogic::KLWidgetAudioConferenceAcquireSessionNumberLogic(
    PrivateTag, ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
    : ConferenceAcquireRequest(kSessionNumberTexts, std::move(callback), std::move(timers))
{
}

KLWidgetAudioConferenceAcquireSessionNumberLogic::
    ~KLWidgetAudioConferenceAcquireSessionNumberLogic() = default;

klhelper::BCommand KLWidgetAudioConferenceAcquireSessionNumberLogic::BuildMasterRequest()
{
    klhelper::BCommand command(kMasterRequestType, kMasterRequestClass, nullptr);
    command.AddParamUInt(kMasterRequestKindParam, kMasterRequestSessionNumber);
    return command;
}

klhelper::BCommand KLWidgetAudioConferenceAcquireSessionNumberLogic::BuildPartnerRequest()
{
    klhelper::BCommand command = conference_command::Make();
    const std::uint8_t ask = 1;
    command.AddParam(conference_command::kParamAskSessionNumber, &ask, 1);
    return command;
}

klhelper::BCommand KLWidgetAudioConferenceAcquireSessionNumberLogic::MasterRequest() const
{
    return BuildMasterRequest();
}

klhelper::BCommand KLWidgetAudioConferenceAcquireSessionNumberLogic::PartnerRequest() const
{
    return BuildPartnerRequest();
}

klhelper::BCommand KLWidgetAudioConferenceAcquireSessionNumberLogic::BuildSessionNumberCommand(
    const std::wstring& number)
{
    klhelper::BCommand command = conference_command::Make();
    command.AddParam(conference_command::kParamSessionNumber, number);
    return command;
}

std::optional<std::wstring> KLWidgetAudioConferenceAcquireSessionNumberLogic::ReadMasterAnswer(
    const klhelper::BCommand& answer)
{
    if (!answer.HasParam(kMasterAnswerNumberParam))
    {
        return std::nullopt;
    }
    const auto number = answer.GetParamString(kMasterAnswerNumberParam);
    if (number.first == 0 || number.second.empty())
    {
        return std::nullopt;
    }
    return number.second;
}

std::wstring KLWidgetAudioConferenceAcquireSessionNumberLogic::KnownResult(
    const CServerClientBaseGUI& session) const
{
    return session.GetConferenceSessionNumber();
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnPartnerRequestRefused()
{
    klhelper::Log(L"Client window not available.", klhelper::LogLevelError);
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnMasterRequestSent()
{
    if (const auto setParameter = GetAudioConferenceServices().setSocketParameterForAll)
    {
        setParameter(kSocketParameterNumberRequested, 1);
    }
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnMasterAnswer(
    const klhelper::BCommand& answer, ResponseResult result, bool interactive)
{
    ResetRequest();
    if (result != klshared::ISettingsIpcEndpoint::ResponseAnswered)
    {
        klhelper::Log(L"Session number not received from master Server. Timeout/Canceled",
                      klhelper::LogLevelInfo);
        ReportFailure(interactive);
        SendStatusCommand(kStatusSessionNumberFailed);
        return;
    }
    const std::optional<std::wstring> number = ReadMasterAnswer(answer);
    if (!number)
    {
        ReportFailure(interactive);
        SendStatusCommand(kStatusSessionNumberFailed);
        klhelper::Log(L"No data for session number received from master server.",
                      klhelper::LogLevelInfo);
        return;
    }
    Deliver(interactive, *number);
    SendSessionNumber(*number);
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnPartnerAnswered()
{
    EndPartnerWait();
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnPartnerFailed()
{
    EndPartnerWait();
    ResetRequest();
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(const std::wstring& number)
{
    SendToAllIncoming(BuildSessionNumberCommand(number), kSessionNumberTexts);
}

}  // namespace klgui

#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"

#include <chrono>
#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace
{

using Logic = KLWidgetAudioConferenceAcquireSessionNumberLogic;

std::shared_ptr<GuiTimerSource> TimersOr(std::shared_ptr<GuiTimerSource> timers)
{
    if (timers)
    {
        return timers;
    }
    if (auto installed = GetAudioConferenceServices().timers)
    {
        return installed;
    }
    return GuiTimerSource::IOService();
}

void SendToAllIncoming(const klhelper::BCommand& command, const wchar_t* what)
{
    const auto send = GetAudioConferenceServices().sendCommandToAllIncoming;
    if (!send)
    {
        klhelper::Log(klhelper::LogFormat(L"KLWidgetAudioConferenceAcquireSessionNumberLogic: no "
                                          L"incoming sessions to send the %1% to") %
                          what,
                      klhelper::LogLevelWarning);
        return;
    }
    send(command);
}

}  // namespace

std::shared_ptr<Logic> KLWidgetAudioConferenceAcquireSessionNumberLogic::Create(
    ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
{
    return std::make_shared<Logic>(PrivateTag{}, std::move(callback), TimersOr(std::move(timers)));
}

KLWidgetAudioConferenceAcquireSessionNumberLogic::KLWidgetAudioConferenceAcquireSessionNumberLogic(
    PrivateTag, ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
    : m_callback(std::move(callback)), m_timers(std::move(timers))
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

void KLWidgetAudioConferenceAcquireSessionNumberLogic::Acquire(
    const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive)
{
    if (!session)
    {
        return;
    }
    const std::wstring known = session->GetConferenceSessionNumber();
    if (!known.empty())
    {
        if (m_callback)
        {
            m_callback(false, interactive, known);
        }
        return;
    }
    const auto parameters = session->GetConnectParam();
    if (parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection)
    {
        return;
    }
    const int side = session->GetEndpointSide();
    if (side == kSessionKindOutgoing)
    {
        RequestFromPartner(session);
    }
    else if (side == kSessionKindIncoming)
    {
        RequestFromMaster(session, interactive);
    }
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::RequestFromPartner(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session || session->GetEndpointSide() != kSessionKindOutgoing)
    {
        return;
    }
    if (!TryStartRequest())
    {
        klhelper::Log(L"Client window not available.", klhelper::LogLevelError);
        return;
    }
    const auto socket = session->GetPseudoSocket();
    klhelper::BCommand request = BuildPartnerRequest();
    if (!socket || !socket->Send(request, conference_command::kChannelFlags,
                                 klshared::CServerClientBase::kNetworkSideMask, nullptr, 0))
    {
        // Nothing left: the widget hears the failure now instead of after
        // the time-out.
        klhelper::Log(
            L"KLWidgetAudioConferenceAcquireSessionNumberLogic: the session number "
            L"request could not be sent to the partner",
            klhelper::LogLevelWarning);
        ResetRequest();
        ReportFailure(true);
        return;
    }
    const std::uint64_t ticket = m_wait.Begin(Way::Partner);
    StartTimeout(ticket, Way::Partner, true);
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::RequestFromMaster(
    const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive)
{
    if (session && session->GetEndpointSide() == kSessionKindOutgoing)
    {
        klhelper::Log(L"Client phone widget may not call master functions.",
                      klhelper::LogLevelInfo);
        return;
    }
    if (!TryStartRequest())
    {
        return;
    }
    const std::uint64_t ticket = m_wait.Begin(Way::Master);
    StartTimeout(ticket, Way::Master, interactive);
    const std::weak_ptr<Logic> weak = shared_from_this();
    auto answered =
        [weak, ticket, interactive](const klhelper::BCommand& answer, ResponseResult result)
    {
        const auto self = weak.lock();
        if (!self || self->m_wait.Finish(ticket) == Way::None)
        {
            return;
        }
        self->OnMasterAnswer(answer, result, interactive);
    };
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(
            L"KLWidgetAudioConferenceAcquireSessionNumberLogic: no link to the service "
            L"for the session number request",
            klhelper::LogLevelWarning);
        answered(klhelper::BCommand(), klshared::ISettingsIpcEndpoint::ResponseCancelled);
        return;
    }
    endpoint->SendCommandWithResponse(BuildMasterRequest(),
                                      klshared::ISettingsIpcEndpoint::kServiceProcessType,
                                      std::move(answered), kTimeoutSeconds);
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
    if (m_callback)
    {
        m_callback(false, interactive, *number);
    }
    SendSessionNumber(*number);
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnPartnerAnswered()
{
    m_wait.EndIfGoing(Way::Partner);
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnPartnerFailed()
{
    m_wait.EndIfGoing(Way::Partner);
    ResetRequest();
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::ReportFailure(bool interactive)
{
    if (m_callback)
    {
        m_callback(true, interactive, std::wstring());
    }
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(const std::wstring& number)
{
    SendToAllIncoming(BuildSessionNumberCommand(number), L"session number");
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::StartTimeout(std::uint64_t ticket, Way way,
                                                                    bool interactive)
{
    const std::weak_ptr<Logic> weak = shared_from_this();
    auto timer = m_timers->Start(std::chrono::seconds(kTimeoutSeconds),
                                 [weak, ticket, interactive]
                                 {
                                     if (const auto self = weak.lock())
                                     {
                                         self->OnTimeout(ticket, interactive);
                                     }
                                 });
    m_wait.KeepTimeout(ticket, way, std::move(timer));
}

void KLWidgetAudioConferenceAcquireSessionNumberLogic::OnTimeout(std::uint64_t ticket,
                                                                 bool interactive)
{
    const Way way = m_wait.Finish(ticket);
    if (way == Way::None)
    {
        return;
    }
    if (way == Way::Master)
    {
        OnMasterAnswer(klhelper::BCommand(), klshared::ISettingsIpcEndpoint::ResponseTimedOut,
                       interactive);
        return;
    }
    // The partner never answered: the same report as its own failure, so
    // that the widget may ask again.
    klhelper::Log(L"Session number not received from the partner. Timeout", klhelper::LogLevelInfo);
    ResetRequest();
    ReportFailure(interactive);
}

}  // namespace klgui

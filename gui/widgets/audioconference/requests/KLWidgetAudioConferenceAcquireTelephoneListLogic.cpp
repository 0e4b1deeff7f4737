#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"

#include <chrono>
#include <utility>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace
{

using ListLogic = KLWidgetAudioConferenceAcquireTelephoneListLogic;

std::shared_ptr<GuiTimerSource> ListTimersOr(std::shared_ptr<GuiTimerSource> timers)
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

}  // namespace

std::shared_ptr<ListLogic> KLWidgetAudioConferenceAcquireTelephoneListLogic::Create(
    ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
{
    return std::make_shared<ListLogic>(PrivateTag{}, std::move(callback),
                                       ListTimersOr(std::move(timers)));
}

KLWidgetAudioConferenceAcquireTelephoneListLogic::KLWidgetAudioConferenceAcquireTelephoneListLogic(
    PrivateTag, ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
    : m_callback(std::move(callback)), m_timers(std::move(timers))
{
}

KLWidgetAudioConferenceAcquireTelephoneListLogic::
    ~KLWidgetAudioConferenceAcquireTelephoneListLogic() = default;

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::BuildMasterRequest()
{
    klhelper::BCommand command(kMasterRequestType, kMasterRequestClass, nullptr);
    command.AddParamUInt(kMasterRequestKindParam, kMasterRequestTelephoneList);
    return command;
}

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::BuildPartnerRequest()
{
    klhelper::BCommand command = conference_command::Make();
    const std::uint8_t ask = 1;
    command.AddParam(conference_command::kParamAskTelephoneList, &ask, 1);
    return command;
}

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::BuildTelephoneListCommand(
    const TelephoneList& list)
{
    klhelper::BCommand command = conference_command::Make();
    command.SetParamVector(conference_command::kParamTelephoneList, list,
                           [](const klshared::ConferencePhoneNumber& entry)
                           { return klshared::WriteConferencePhoneNumber(entry); });
    return command;
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::RequestTelephoneList(
    const std::shared_ptr<CServerClientBaseGUI>& session, bool flag)
{
    if (IsRequestPending() || !session)
    {
        return;
    }
    const TelephoneList known = session->GetConferencePhoneList();
    if (!known.empty())
    {
        if (m_callback)
        {
            m_callback(false, flag, known);
        }
        return;
    }
    const auto parameters = session->GetConnectParam();
    if (parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection)
    {
        return;
    }
    const int side = session->GetEndpointSide();
    if (side == kSessionKindIncoming)
    {
        RequestFromMaster(session, flag);
    }
    else if (side == kSessionKindOutgoing)
    {
        // Outgoing sessions of this program are never marked active (only
        // the incoming side settles its sessions), so the partner is asked
        // without that check, as for the session number.
        RequestFromPartner(session);
    }
    else
    {
        klhelper::Log(L"Invalid SCBType. Neither Server nor Client. Telephone table not acquired.",
                      klhelper::LogLevelInfo);
    }
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::RequestFromMaster(
    const std::shared_ptr<CServerClientBaseGUI>& session, bool flag)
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
    const std::uint64_t ticket = StartWaiting(Way::Master, flag);
    const std::weak_ptr<ListLogic> weak = shared_from_this();
    auto answered = [weak, ticket, flag](const klhelper::BCommand& response, ResponseResult result)
    {
        const auto self = weak.lock();
        if (!self || self->m_wait.Finish(ticket) == Way::None)
        {
            return;
        }
        self->OnTelephoneListResponse(response, result, true, flag);
    };
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(
            L"KLWidgetAudioConferenceAcquireTelephoneListLogic: no link to the service for the "
            L"telephone list request",
            klhelper::LogLevelWarning);
        answered(klhelper::BCommand(), klshared::ISettingsIpcEndpoint::ResponseCancelled);
        return;
    }
    endpoint->SendCommandWithResponse(BuildMasterRequest(),
                                      klshared::ISettingsIpcEndpoint::kServiceProcessType,
                                      std::move(answered), kTimeoutSeconds);
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::RequestFromPartner(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session || session->GetEndpointSide() != kSessionKindOutgoing || !TryStartRequest())
    {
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
            L"KLWidgetAudioConferenceAcquireTelephoneListLogic: the telephone list request "
            L"could not be sent to the partner",
            klhelper::LogLevelWarning);
        ResetRequest();
        ReportFailure(true);
        return;
    }
    StartWaiting(Way::Partner, true);
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::OnTelephoneListResponse(
    const klhelper::BCommand& response, ResponseResult result, bool forward, bool flag)
{
    ResetRequest();
    TelephoneList list;
    bool present = false;
    try
    {
        present = klshared::ReadConferencePhoneListParam(response, kMasterAnswerListParam, list);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(L"Caught exception while retrieving CountryPhoneData: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        // A list that cannot be read is none: the widget and the partners
        // hear that no list came rather than an empty one.
        list.clear();
        present = false;
    }
    if (result != klshared::ISettingsIpcEndpoint::ResponseAnswered)
    {
        klhelper::Log(L"Cannot display country names, timeout!", klhelper::LogLevelError);
        ReportFailure(flag);
        SendStatusCommand(kStatusTelephoneListFailed);
        return;
    }
    if (!present)
    {
        klhelper::Log(L"Cannot display country names, no list receieved!", klhelper::LogLevelError);
        ReportFailure(flag);
        SendStatusCommand(kStatusTelephoneListFailed);
        return;
    }
    if (m_callback)
    {
        m_callback(false, flag, list);
    }
    if (forward)
    {
        SendTelephoneListToPartners(list);
    }
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::ReportFailure(bool flag)
{
    if (m_callback)
    {
        m_callback(true, flag, TelephoneList());
    }
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::SendTelephoneListToPartners(
    const TelephoneList& list)
{
    const auto send = GetAudioConferenceServices().sendCommandToAllIncoming;
    if (!send)
    {
        klhelper::Log(
            L"KLWidgetAudioConferenceAcquireTelephoneListLogic: no incoming sessions to send the "
            L"telephone list to",
            klhelper::LogLevelWarning);
        return;
    }
    send(BuildTelephoneListCommand(list));
}

std::uint64_t KLWidgetAudioConferenceAcquireTelephoneListLogic::StartWaiting(Way way, bool flag)
{
    const std::uint64_t ticket = m_wait.Begin(way);
    const std::weak_ptr<ListLogic> weak = shared_from_this();
    m_wait.KeepTimeout(ticket, way,
                       m_timers->Start(std::chrono::seconds(kTimeoutSeconds),
                                       [weak, ticket, flag]
                                       {
                                           if (const auto self = weak.lock())
                                           {
                                               self->OnTimeout(ticket, flag);
                                           }
                                       }));
    return ticket;
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::OnTimeout(std::uint64_t ticket, bool flag)
{
    const Way way = m_wait.Finish(ticket);
    if (way == Way::None)
    {
        return;
    }
    if (way == Way::Master)
    {
        OnTelephoneListResponse(klhelper::BCommand(),
                                klshared::ISettingsIpcEndpoint::ResponseTimedOut, true, flag);
        return;
    }
    if (!IsRequestPending())
    {
        // The widget had the partner's answer and freed the request.
        return;
    }
    klhelper::Log(L"Telephone list not received from the partner. Timeout", klhelper::LogLevelInfo);
    ResetRequest();
    ReportFailure(flag);
}

}  // namespace klgui

#include "gui/widgets/audioconference/requests/ConferenceAcquireRequest.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace
{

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

}  // namespace

template <typename Result>
ConferenceAcquireRequest<Result>::ConferenceAcquireRequest(const Texts& texts,
                                                           ResultCallback callback,
                                                           std::shared_ptr<GuiTimerSource> timers)
    : m_texts(texts), m_callback(std::move(callback)), m_timers(TimersOr(std::move(timers)))
{
}

template <typename Result>
ConferenceAcquireRequest<Result>::~ConferenceAcquireRequest() = default;

template <typename Result>
void ConferenceAcquireRequest<Result>::Acquire(const std::shared_ptr<CServerClientBaseGUI>& session,
                                               bool interactive)
{
    if (!session || (!AcquiresWhilePending() && IsRequestPending()))
    {
        return;
    }
    const Result known = KnownResult(*session);
    if (!known.empty())
    {
        Deliver(interactive, known);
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
        // Outgoing sessions of this program are never marked active (only
        // the incoming side settles its sessions), so the partner is asked
        // without that check.
        RequestFromPartner(session);
    }
    else if (side == kSessionKindIncoming)
    {
        RequestFromMaster(session, interactive);
    }
    else if (m_texts.neitherSide)
    {
        klhelper::Log(m_texts.neitherSide, klhelper::LogLevelInfo);
    }
}

template <typename Result>
void ConferenceAcquireRequest<Result>::RequestFromPartner(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session || session->GetEndpointSide() != kSessionKindOutgoing)
    {
        return;
    }
    if (!TryStartRequest())
    {
        OnPartnerRequestRefused();
        return;
    }
    const auto socket = session->GetPseudoSocket();
    klhelper::BCommand request = PartnerRequest();
    if (!socket || !socket->Send(request, conference_command::kChannelFlags,
                                 klshared::CServerClientBase::kNetworkSideMask, nullptr, 0))
    {
        // Nothing left: the widget hears the failure now instead of after
        // the time-out.
        klhelper::Log(
            klhelper::LogFormat(L"%1%: the %2% request could not be sent to the partner") %
                m_texts.name % m_texts.what,
            klhelper::LogLevelWarning);
        ResetRequest();
        ReportFailure(true);
        return;
    }
    StartWaiting(Way::Partner, true);
}

template <typename Result>
void ConferenceAcquireRequest<Result>::RequestFromMaster(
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
    const std::uint64_t ticket = StartWaiting(Way::Master, interactive);
    const std::weak_ptr<ConferenceAcquireRequest> weak = this->shared_from_this();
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
        klhelper::Log(klhelper::LogFormat(L"%1%: no link to the service for the %2% request") %
                          m_texts.name % m_texts.what,
                      klhelper::LogLevelWarning);
        answered(klhelper::BCommand(), klshared::ISettingsIpcEndpoint::ResponseCancelled);
        return;
    }
    endpoint->SendCommandWithResponse(MasterRequest(),
                                      klshared::ISettingsIpcEndpoint::kServiceProcessType,
                                      std::move(answered), kTimeoutSeconds);
    OnMasterRequestSent();
}

template <typename Result>
void ConferenceAcquireRequest<Result>::ReportFailure(bool interactive)
{
    if (m_callback)
    {
        m_callback(true, interactive, Result());
    }
}

template <typename Result>
void ConferenceAcquireRequest<Result>::Deliver(bool interactive, const Result& result)
{
    if (m_callback)
    {
        m_callback(false, interactive, result);
    }
}

template <typename Result>
void ConferenceAcquireRequest<Result>::EndPartnerWait()
{
    m_wait.EndIfGoing(Way::Partner);
}

template <typename Result>
void ConferenceAcquireRequest<Result>::SendToAllIncoming(const klhelper::BCommand& command,
                                                         const Texts& texts)
{
    const auto send = GetAudioConferenceServices().sendCommandToAllIncoming;
    if (!send)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%: no incoming sessions to send the %2% to") %
                          texts.name % texts.what,
                      klhelper::LogLevelWarning);
        return;
    }
    send(command);
}

template <typename Result>
std::uint64_t ConferenceAcquireRequest<Result>::StartWaiting(Way way, bool interactive)
{
    const std::uint64_t ticket = m_wait.Begin(way);
    const std::weak_ptr<ConferenceAcquireRequest> weak = this->shared_from_this();
    m_wait.KeepTimeout(ticket, way,
                       m_timers->Start(std::chrono::seconds(kTimeoutSeconds),
                                       [weak, ticket, interactive]
                                       {
                                           if (const auto self = weak.lock())
                                           {
                                               self->OnTimeout(ticket, interactive);
                                           }
                                       }));
    return ticket;
}

template <typename Result>
void ConferenceAcquireRequest<Result>::OnTimeout(std::uint64_t ticket, bool interactive)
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
    if (!IsRequestPending())
    {
        // The widget had the partner's answer and freed the request.
        return;
    }
    // The partner never answered: the same report as its own failure, so
    // that the widget may ask again.
    klhelper::Log(m_texts.partnerTimeout, klhelper::LogLevelInfo);
    ResetRequest();
    ReportFailure(interactive);
}

// The two kinds: the session number and the dial-in list.
template class ConferenceAcquireRequest<std::wstring>;
template class ConferenceAcquireRequest<std::vector<klshared::ConferencePhoneNumber>>;

}  // namespace klgui

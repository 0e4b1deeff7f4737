#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "gui/widgets/audioconference/requests/ConferenceRequestWait.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireLogicBase.h"
#include "session/connect/CConnectParam.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CServerClientBaseGUI;
class GuiTimer;
class GuiTimerSource;

// Gets the dial-in list (one telephone entry per country) for the
// audio-conference widget: the list the session's connect parameters
// already hold, else the incoming side (which hosts this computer's
// sessions) asks the master through the service (command 36) and passes the
// answer on to every incoming session's partner, and the outgoing side asks
// its partner (command 48), whose answer comes back through the session to
// the widget (StoreTelephoneList, OnTelephoneListRequestFailed), which
// clears the pending request. A meeting asks for nothing.
//
// One request is under way at a time; a request while one is pending sends
// nothing. The master's answer is waited for 10 s: a time-out, a cancelled
// request or an answer without a readable list reports the failure to the
// widget and status 3 to the partners; an answer after that is dropped. The
// partner is waited for 10 s as well, after which the widget may ask again.
//
// Created only through Create. Threads: any; the result callback runs on
// the thread that delivers the outcome (the IPC answer's, the timer's), never
// under the logic's lock; it must not destroy the logic synchronously. An
// answer or time-out after the logic is gone does nothing.
class KLWidgetAudioConferenceAcquireTelephoneListLogic
    : public KLWidgetAudioConferenceAcquireLogicBase,
      public std::enable_shared_from_this<KLWidgetAudioConferenceAcquireTelephoneListLogic>
{
public:
    using TelephoneList = std::vector<klshared::ConferencePhoneNumber>;
    // `failed` when no list could be had; `flag` is the caller's, handed back.
    using ResultCallback = std::function<void(bool failed, bool flag, const TelephoneList& list)>;
    using ResponseResult = klshared::ISettingsIpcEndpoint::ResponseResult;

    static constexpr std::uint32_t kTimeoutSeconds = 10;
    // The request to the master: command 36 of class 3 with parameter 3 = 1;
    // the answer carries the list in vector parameter 1.
    static constexpr std::uint8_t kMasterRequestType = 36;
    static constexpr std::uint8_t kMasterRequestClass = 3;
    static constexpr std::uint8_t kMasterRequestKindParam = 3;
    static constexpr std::uint32_t kMasterRequestTelephoneList = 1;
    static constexpr std::uint8_t kMasterAnswerListParam = 1;

    // `timers` runs the time-outs; the installed services' (else the I/O
    // worker's) when empty. `callback` may be empty.
    static std::shared_ptr<KLWidgetAudioConferenceAcquireTelephoneListLogic> Create(
        ResultCallback callback, std::shared_ptr<GuiTimerSource> timers = {});
    ~KLWidgetAudioConferenceAcquireTelephoneListLogic();

    // The widget's entry point, with its first session (nothing without one).
    void RequestTelephoneList(const std::shared_ptr<CServerClientBaseGUI>& session, bool flag);
    // Not for an outgoing session ("Client phone widget may not call master
    // functions."): command 36 to the service.
    void RequestFromMaster(const std::shared_ptr<CServerClientBaseGUI>& session, bool flag);
    // Only for an outgoing session: command 48 with parameter 4 = 1.
    void RequestFromPartner(const std::shared_ptr<CServerClientBaseGUI>& session);
    // The master's answer, or its end without one; `forward` passes the list
    // on to the partners.
    void OnTelephoneListResponse(const klhelper::BCommand& response, ResponseResult result,
                                 bool forward, bool flag);
    // The result callback with failed set and an empty list.
    void ReportFailure(bool flag);
    // Command 48 with the list in parameter 3 to every incoming session.
    static void SendTelephoneListToPartners(const TelephoneList& list);

    // The commands as they leave.
    static klhelper::BCommand BuildMasterRequest();
    static klhelper::BCommand BuildPartnerRequest();
    static klhelper::BCommand BuildTelephoneListCommand(const TelephoneList& list);

    struct PrivateTag
    {
    };
    KLWidgetAudioConferenceAcquireTelephoneListLogic(PrivateTag, ResultCallback callback,
                                                     std::shared_ptr<GuiTimerSource> timers);

private:
    using Way = ConferenceRequestWait::Way;

    // Numbers the request now taken and starts its time-out.
    std::uint64_t StartWaiting(Way way, bool flag);
    void OnTimeout(std::uint64_t ticket, bool flag);

    const ResultCallback m_callback;
    const std::shared_ptr<GuiTimerSource> m_timers;
    ConferenceRequestWait m_wait;
};

}  // namespace klgui

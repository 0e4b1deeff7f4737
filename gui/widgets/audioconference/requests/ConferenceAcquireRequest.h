#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gui/widgets/audioconference/requests/ConferenceRequestWait.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireLogicBase.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CServerClientBaseGUI;
class GuiTimerSource;

// How the audio-conference widget gets one item of the telephone
// conference's data (`Result`: the session number, the dial-in list): what
// the session already knows, else the outgoing side asks its partner and the
// incoming side (which hosts this computer's sessions) asks the master
// through the service. The kind of data says what is asked and how an answer
// reads; this template holds the one request under way, its 10 s time-out
// and the failure reports.
//
// An answer after the time-out is dropped; after a time-out the widget
// hears the failure and may ask again. A partner's time-out that finds no
// request pending any more (the widget had the answer and freed the
// request) reports nothing.
//
// Created by the kind's Create only (shared). Threads: any; the result
// callback runs on the thread that delivers the outcome (the IPC answer's,
// the timer's), never under a lock; it must not destroy the logic
// synchronously. An answer or time-out after the logic is gone does nothing.
template <typename Result>
class ConferenceAcquireRequest
    : public KLWidgetAudioConferenceAcquireLogicBase,
      public std::enable_shared_from_this<ConferenceAcquireRequest<Result>>
{
public:
    // `failed` when nothing could be had; `interactive` is the caller's,
    // handed back.
    using ResultCallback = std::function<void(bool failed, bool interactive, const Result& result)>;
    using ResponseResult = klshared::ISettingsIpcEndpoint::ResponseResult;

    static constexpr std::uint32_t kTimeoutSeconds = 10;
    // The request to the master: command 36 of class 3, parameter 3 the
    // kind of data asked for.
    static constexpr std::uint8_t kMasterRequestType = 36;
    static constexpr std::uint8_t kMasterRequestClass = 3;
    static constexpr std::uint8_t kMasterRequestKindParam = 3;

    // What a kind says in the log.
    struct Texts
    {
        // The kind's class name and its data's name in a sentence.
        const wchar_t* name;
        const wchar_t* what;
        // The line logged when the partner did not answer in time.
        const wchar_t* partnerTimeout;
        // The line logged for a session of neither side; none when null.
        const wchar_t* neitherSide;
    };

    virtual ~ConferenceAcquireRequest();

    // Gets the data for the session (nothing without one): the known data at
    // once, nothing in a meeting, else asks by the session's side.
    void Acquire(const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive);
    // Only for an outgoing session: the kind's request to the partner.
    void RequestFromPartner(const std::shared_ptr<CServerClientBaseGUI>& session);
    // Not for an outgoing session ("Client phone widget may not call master
    // functions."): the kind's request (command 36) to the service.
    void RequestFromMaster(const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive);
    // The master's answer, or its end without one (a time-out included).
    virtual void OnMasterAnswer(const klhelper::BCommand& answer, ResponseResult result,
                                bool interactive) = 0;
    // The result callback with failed set and empty data.
    void ReportFailure(bool interactive);

protected:
    // `timers` runs the time-outs; the installed services' (else the I/O
    // worker's) when empty. `callback` may be empty.
    ConferenceAcquireRequest(const Texts& texts, ResultCallback callback,
                             std::shared_ptr<GuiTimerSource> timers);

    // What the session knows already (empty: nothing).
    virtual Result KnownResult(const CServerClientBaseGUI& session) const = 0;
    // The requests as they leave.
    virtual klhelper::BCommand MasterRequest() const = 0;
    virtual klhelper::BCommand PartnerRequest() const = 0;
    // Whether Acquire may start while a request is pending.
    virtual bool AcquiresWhilePending() const = 0;
    // A request to the partner while one is pending sends nothing.
    virtual void OnPartnerRequestRefused() {}
    // The request to the master left.
    virtual void OnMasterRequestSent() {}

    void Deliver(bool interactive, const Result& result);
    // Stops waiting for the partner (its answer arrived).
    void EndPartnerWait();
    // `command` to the partners of every incoming session; logged when
    // there are none.
    static void SendToAllIncoming(const klhelper::BCommand& command, const Texts& texts);

private:
    using Way = ConferenceRequestWait::Way;

    // Numbers the request now taken and starts its time-out.
    std::uint64_t StartWaiting(Way way, bool interactive);
    void OnTimeout(std::uint64_t ticket, bool interactive);

    const Texts m_texts;
    const ResultCallback m_callback;
    const std::shared_ptr<GuiTimerSource> m_timers;
    ConferenceRequestWait m_wait;
};

}  // namespace klgui

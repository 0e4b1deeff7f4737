#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gui/widgets/audioconference/requests/ConferenceRequestWait.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireLogicBase.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{

class CServerClientBaseGUI;
class GuiTimer;
class GuiTimerSource;

// Gets the telephone conference's session number for the audio-conference
// widget: the number the session already knows, else the outgoing side
// asks its partner and the incoming side (which hosts this computer's
// sessions) asks the master server through the service. It hands the
// number or the failure to the widget's result callback and to the partners
// of every incoming session.
//
// One request is under way at a time. Both ways of asking end after 10 s:
// the master's answer, or the partner's (which the widget hands to
// OnPartnerAnswered or OnPartnerFailed); an answer after that is dropped.
// After a time-out the widget hears the failure and may ask again.
//
// Created only through Create. Threads: any; the result callback runs on the
// thread that delivers the outcome (the IPC answer's, the timer's), never
// under the logic's lock; it must not destroy the logic synchronously.
class KLWidgetAudioConferenceAcquireSessionNumberLogic
    : public KLWidgetAudioConferenceAcquireLogicBase,
      public std::enable_shared_from_this<KLWidgetAudioConferenceAcquireSessionNumberLogic>
{
public:
    using ResultCallback =
        std::function<void(bool error, bool interactive, const std::wstring& number)>;
    using ResponseResult = klshared::ISettingsIpcEndpoint::ResponseResult;

    static constexpr std::uint32_t kTimeoutSeconds = 10;
    // The request to the master: command 36 of class 3 with parameter 3 = 2.
    static constexpr std::uint8_t kMasterRequestType = 36;
    static constexpr std::uint8_t kMasterRequestClass = 3;
    static constexpr std::uint8_t kMasterRequestKindParam = 3;
    static constexpr std::uint32_t kMasterRequestSessionNumber = 2;
    // The master's answer carries the number in this text parameter.
    static constexpr std::uint8_t kMasterAnswerNumberParam = 2;
    // Incoming sessions are told that a number was asked for.
    static constexpr std::uint32_t kSocketParameterNumberRequested = 66;

    // `timers` runs the time-outs; the installed services' (else the I/O
    // worker's) when empty.
    static std::shared_ptr<KLWidgetAudioConferenceAcquireSessionNumberLogic> Create(
        ResultCallback callback, std::shared_ptr<GuiTimerSource> timers = {});
    ~KLWidgetAudioConferenceAcquireSessionNumberLogic();

    // Gets the number for the session (nothing without one).
    void Acquire(const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive);
    // Only for an outgoing session: command 48 with parameter 2 = 1 to the
    // partner; a request already pending logs "Client window not
    // available." and sends nothing.
    void RequestFromPartner(const std::shared_ptr<CServerClientBaseGUI>& session);
    // Not for an outgoing session: command 36 to the service.
    void RequestFromMaster(const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive);
    // The master's answer or its end without one.
    void OnMasterAnswer(const klhelper::BCommand& answer, ResponseResult result, bool interactive);
    // The partner's answer to RequestFromPartner arrived (a number, or its
    // report that it has none): the partner's time-out stops. The pending
    // flag stays after a number, as the widget asks only while it knows
    // none; OnPartnerFailed clears it.
    void OnPartnerAnswered();
    void OnPartnerFailed();
    // The result callback with error true and an empty number.
    void ReportFailure(bool interactive);
    // Command 48 with parameter 1 = number to every incoming session.
    static void SendSessionNumber(const std::wstring& number);

    // The commands as they leave.
    static klhelper::BCommand BuildMasterRequest();
    static klhelper::BCommand BuildPartnerRequest();
    static klhelper::BCommand BuildSessionNumberCommand(const std::wstring& number);
    // The number of the master's answer; none when it holds no readable
    // text parameter 2.
    static std::optional<std::wstring> ReadMasterAnswer(const klhelper::BCommand& answer);

    struct PrivateTag
    {
    };
    KLWidgetAudioConferenceAcquireSessionNumberLogic(PrivateTag, ResultCallback callback,
                                                     std::shared_ptr<GuiTimerSource> timers);

private:
    using Way = ConferenceRequestWait::Way;

    // Starts the time-out of request `ticket`; the caller holds the flag.
    void StartTimeout(std::uint64_t ticket, Way way, bool interactive);
    void OnTimeout(std::uint64_t ticket, bool interactive);

    const ResultCallback m_callback;
    const std::shared_ptr<GuiTimerSource> m_timers;
    ConferenceRequestWait m_wait;
};

}  // namespace klgui

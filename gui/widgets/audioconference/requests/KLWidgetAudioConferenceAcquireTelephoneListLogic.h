#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widgets/audioconference/requests/ConferenceAcquireRequest.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

// Gets the dial-in list (one telephone entry per country) for the
// audio-conference widget (ConferenceAcquireRequest says how): the
// incoming side passes the master's answer on to every incoming session's
// partner; the outgoing side's answer from its partner comes back through
// the session to the widget (StoreTelephoneList,
// OnTelephoneListRequestFailed), which clears the pending request. A
// request while one is pending sends nothing. A time-out, a cancelled
// request or an answer without a readable list reports the failure to the
// widget and status 3 to the partners.
class KLWidgetAudioConferenceAcquireTelephoneListLogic
    : public ConferenceAcquireRequest<std::vector<klshared::ConferencePhoneNumber>>
{
public:
    using TelephoneList = std::vector<klshared::ConferencePhoneNumber>;

    // The kind of the request to the master, and its answer's vector
    // parameter that carries the list.
    static constexpr std::uint32_t kMasterRequestTelephoneList = 1;
    static constexpr std::uint8_t kMasterAnswerListParam = 1;

    // `timers` runs the time-outs; the installed services' (else the I/O
    // worker's) when empty. `callback` may be empty.
    static std::shared_ptr<KLWidgetAudioConferenceAcquireTelephoneListLogic> Create(
        ResultCallback callback, std::shared_ptr<GuiTimerSource> timers = {});
    ~KLWidgetAudioConferenceAcquireTelephoneListLogic() override;

    // The widget's entry point, with its first session (nothing without one).
    void RequestTelephoneList(const std::shared_ptr<CServerClientBaseGUI>& session, bool flag)
    {
        Acquire(session, flag);
    }
    void OnMasterAnswer(const klhelper::BCommand& answer, ResponseResult result,
                        bool interactive) override
    {
        OnTelephoneListResponse(answer, result, true, interactive);
    }
    // The master's answer, or its end without one; `forward` passes the list
    // on to the partners.
    void OnTelephoneListResponse(const klhelper::BCommand& response, ResponseResult result,
                                 bool forward, bool flag);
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
    TelephoneList KnownResult(const CServerClientBaseGUI& session) const override;
    klhelper::BCommand MasterRequest() const override;
    klhelper::BCommand PartnerRequest() const override;
    bool AcquiresWhilePending() const override { return false; }
};

}  // namespace klgui

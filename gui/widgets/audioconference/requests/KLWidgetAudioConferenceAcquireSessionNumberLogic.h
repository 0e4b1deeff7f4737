#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/widgets/audioconference/requests/ConferenceAcquireRequest.h"

namespace klgui
{

// Gets the telephone conference's session number for the audio-conference
// widget (ConferenceAcquireRequest says how). It hands the number or the
// failure to the widget's result callback and to the partners of every
// incoming session.
//
// The partner's answer (which the widget hands to OnPartnerAnswered or
// OnPartnerFailed) stops the partner's time-out. A request to the partner
// while one is pending logs "Client window not available." and sends
// nothing.
class KLWidgetAudioConferenceAcquireSessionNumberLogic
    : public ConferenceAcquireRequest<std::wstring>
{
public:
    // The kind of the request to the master, and its answer's text parameter
    // that carries the number.
    static constexpr std::uint32_t kMasterRequestSessionNumber = 2;
    static constexpr std::uint8_t kMasterAnswerNumberParam = 2;
    // Incoming sessions are told that a number was asked for.
    static constexpr std::uint32_t kSocketParameterNumberRequested = 66;

    // `timers` runs the time-outs; the installed services' (else the I/O
    // worker's) when empty.
    static std::shared_ptr<KLWidgetAudioConferenceAcquireSessionNumberLogic> Create(
        ResultCallback callback, std::shared_ptr<GuiTimerSource> timers = {});
    ~KLWidgetAudioConferenceAcquireSessionNumberLogic() override;

    void OnMasterAnswer(const klhelper::BCommand& answer, ResponseResult result,
                        bool interactive) override;
    // The partner's answer to RequestFromPartner arrived (a number, or its
    // report that it has none): the partner's time-out stops. The pending
    // flag stays after a number, as the widget asks only while it knows
    // none; OnPartnerFailed clears it.
    void OnPartnerAnswered();
    void OnPartnerFailed();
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
    std::wstring KnownResult(const CServerClientBaseGUI& session) const override;
    klhelper::BCommand MasterRequest() const override;
    klhelper::BCommand PartnerRequest() const override;
    bool AcquiresWhilePending() const override { return true; }
    void OnPartnerRequestRefused() override;
    void OnMasterRequestSent() override;
};

}  // namespace klgui

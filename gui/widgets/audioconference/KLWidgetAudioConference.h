#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/base/IKLWidget.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{
class VoiceReceiver;
class VoiceSender;
}  // namespace klmultimedia

namespace klgui
{

class KLWidgetAudioConferenceAcquireSessionNumberLogic;
class KLWidgetAudioConferenceAcquireTelephoneListLogic;

// The platform-neutral core of a session panel's audio-conference widget
// (type 2). It decides when this computer's voice goes to the partners of
// its sessions and when theirs is played, keeps the model's microphone and
// speaker consistent with what the partners and the own rights allow, and
// owns the conference-call configuration of the session (none, voice over
// the connection, a telephone conference with dial-in numbers and a
// session number, or the organizer's own text), which it shares with the
// partners by session commands. The platform widget derives from it and
// implements the screen operations.
//
// Threads: the sessions call in on their threads, the model's signals and
// the voice objects' reports arrive on theirs; every screen operation they
// cause is posted to the main thread (the posted work holds the widget).
// The platform operations run on the main thread, except
// ShowSessionNumberError, which runs on the thread that delivers the
// request's outcome.
class KLWidgetAudioConference : public IKLWidget
{
public:
    using AudioState = KLWidgetAudioConferenceModel::AudioState;
    using TelephoneList = KLWidgetAudioConferenceModel::TelephoneList;

    // The settings of the own conference-call choice.
    static constexpr const wchar_t* kSettingMainMode = L"AudioConference_MainMode";
    static constexpr const wchar_t* kSettingSelection = L"ConferenceSelection";
    static constexpr const wchar_t* kSettingCustomText = L"CustomConferenceText";
    static constexpr const wchar_t* kSettingRecordingVolume = L"MultiMedia\\RecordingVolumeV3";
    // The session command of the conference call and of the voice
    // capability (class 4, parameter 245 = 2).
    static constexpr std::uint8_t kConferenceCallCommandType = 48;
    static constexpr std::uint8_t kVoiceCapabilityCommandType = 50;
    // Show flags of the widget in its panel: expand and flash.
    static constexpr int kShowFlagsExpandAndFlash = 5;
    // GetConferenceTextWaiting waits for the number in steps of this long.
    static constexpr int kSessionNumberWaitStepMilliseconds = 750;

    KLWidgetAudioConference();
    ~KLWidgetAudioConference() override;

    // Makes the request objects, connects the model's signals and sets main
    // mode 0 and selection 2 (conference-call type 0). Only while the widget
    // is owned by a shared pointer (its self reference is set).
    void InitWidget() override;
    void UnregisterEvents(bool unregister) override;
    void OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session) override;

    std::shared_ptr<KLWidgetAudioConferenceModel> GetModel() const { return m_model; }
    bool GetVoiceCapability() const;

    // The user's choice from the views: stored in the settings and, when
    // the own side may configure it (an organizer of a meeting with others
    // first confirms), applied and sent.
    void ChangeConferenceCall(std::int32_t mode, std::int32_t selection, const std::wstring& text);
    // The organizer's own text for type 3; the dial-in text for type 2;
    // else empty.
    std::wstring GetConferenceText() const;
    // For type 2 without a number: asks for one and waits while the model
    // reports a change without a number. Blocks the caller.
    std::wstring GetConferenceTextWaiting();
    // A known number goes to the partners of the incoming sessions;
    // otherwise the request starts.
    void RequestSessionNumber(bool interactive);
    // A fresh list goes to the partners of the incoming sessions; otherwise
    // the request starts.
    void RequestTelephoneList(bool interactive);
    // The platform widget shows its telephone view.
    void OnPhoneViewShown();
    // Takes the process's voice sender and receiver on first use.
    void EnsureAudioObjects();
    // The platform widget's view opened: follow the voice objects' status.
    void SubscribeAudioStatus();

    // Called by the platform widget after the model's microphone or speaker
    // changed; true when the view should show the new state. Main thread.
    virtual bool MicrophoneStateDidChanged();
    virtual bool SpeakerStateDidChanged();
    // Stops sending audio to every attached session.
    void StopSending();

    // The sessions': the voice capability to every attached session, and
    // the conference-info command a session stored.
    void SendVoiceCapability();
    void ApplyConferenceInfo(const klhelper::BCommand& command);
    // Command 48 the partner of an incoming session sent.
    void HandleConferenceCallCommand(const klhelper::BCommand& command);

    // The outgoing session's handler of the partner's command 48.
    void OnSessionNumberRequestFailed();
    void OnTelephoneListRequestFailed();
    void StoreSessionNumber(const std::wstring& number);
    void StoreTelephoneList(const TelephoneList& list);
    void SetCustomConferenceText(const std::wstring& text);
    void ApplyConferenceCallType(std::int32_t type);

    // The platform operations. The list and the number to show; the
    // failures of the two requests (error and interactive as the request
    // reported them).
    virtual void ShowTelephoneList(const TelephoneList& list) = 0;
    virtual void OnSessionNumberChanged() = 0;
    virtual void ShowTelephoneListError() = 0;
    virtual void ShowSessionNumberError(bool error, bool interactive,
                                        const std::wstring& number) = 0;
    // An organizer of a meeting with others confirms a change of the
    // conference call; true here.
    virtual bool ConfirmConferenceModeChange() { return true; }
    virtual void RefreshView() = 0;
    virtual void ShowMessage(const std::wstring& messageId, const std::wstring& titleId) = 0;
    // 1 receiving, 2 receiving stopped, 0 nothing.
    virtual void ShowReceivingStatus(int status) = 0;
    // 1 sending, 2 sending without a partner taking it, 0 nothing.
    virtual void ShowSendingStatus(int status) = 0;

protected:
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    void OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session) override;

    // Shows the widget in its panel with the flags; nothing without a
    // panel.
    virtual void ShowInPanel(int flags);

private:
    std::shared_ptr<KLWidgetAudioConference> SharedSelf() const;
    // The steps of InitWidget: the two requests with their answers, and the
    // model's changes followed on the main thread.
    void CreateRequestLogics(const std::weak_ptr<KLWidgetAudioConference>& weak);
    void ConnectModel(const std::weak_ptr<KLWidgetAudioConference>& weak);
    void OnVoiceActivation(bool active);
    void OnTelephoneListChanged();
    void OnSenderActivity(int status);
    void OnSessionVoiceFlag(bool flag);
    void OnReceivingStatus(int status);
    void ShowSendingIndicator();
    void StartSending();
    void ApplySessionConferenceSettings(const std::shared_ptr<CServerClientBaseGUI>& session);
    void SetConferenceCall(std::int32_t mode, std::int32_t selection, const std::wstring& text);
    void SetConferenceCallType(std::int32_t type);
    bool MayConfigureConferenceCall() const;
    void SendConferenceCallToPartners();
    void SendConferenceCallToService();
    void RefreshTelephoneListIfPhoneConference();
    std::int32_t GetConferenceCallType() const;

    const std::shared_ptr<KLWidgetAudioConferenceModel> m_model;
    std::shared_ptr<KLWidgetAudioConferenceAcquireSessionNumberLogic> m_sessionNumberLogic;
    std::shared_ptr<KLWidgetAudioConferenceAcquireTelephoneListLogic> m_telephoneListLogic;
    std::vector<boost::signals2::connection> m_modelConnections;

    mutable std::mutex m_statusMutex;
    int m_senderActivity = 1;
    bool m_sessionVoiceFlag = false;

    // Read, replaced and released under their own lock (the voice reports
    // arrive on other threads).
    mutable std::mutex m_voiceMutex;
    std::shared_ptr<klmultimedia::VoiceSender> m_voiceSender;
    std::shared_ptr<klmultimedia::VoiceReceiver> m_voiceReceiver;
};

}  // namespace klgui

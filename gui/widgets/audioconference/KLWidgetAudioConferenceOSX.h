#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediator.h"

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

// The audio-conference widget (type 2) of this program: the core joined
// with its box in the panel. It shows the model's microphone and speaker
// in the voice view (and mutes the device models to match), the dial-in
// list, session number and dial-in text in the telephone view, keeps the
// voice states over a remembering hide in voice mode, offers the header
// menu (the audio preferences in voice mode; else the configuration for
// who may configure it and the copy of the details in a telephone
// conference) and asks an organizer before a meeting's conference changes.
//
// Threads: as KLWidgetAudioConference; every screen operation runs on the
// main thread (posted there, holding the widget, when called elsewhere).
class KLWidgetAudioConferenceOSX
    : public MacWidget<KLWidgetAudioConference, KLWidgetAudioConferenceMediator>
{
public:
    static constexpr int kResizeMode = 0;
    // The question's buttons: "IDS_BUTTON_SWITCH", then "IDS_CANCEL", the
    // default.
    static constexpr int kButtonSwitch = 45;
    static constexpr int kButtonCancel = 2;

    // Opens the preferences on a tab; the application installs it (the
    // preferences live above the widgets). Any thread.
    using PreferencesOpener = std::function<void(const std::string& tab)>;
    static void SetPreferencesOpener(PreferencesOpener opener);

    KLWidgetAudioConferenceOSX(std::weak_ptr<IControl> control, bool collapsed);
    ~KLWidgetAudioConferenceOSX() override;

    // The box's actions.
    void AcquireSessionNumber();
    // The country pop-up's index; 0 (the prompt) chooses none.
    void SelectCountry(unsigned index);
    // On becomes muted, anything else on.
    void ToggleSpeakerState();
    void ToggleMicrophoneState();
    void ShowAudioPreferences(const std::string& tab);

    // The view side.
    void Hide(bool remember) override;
    void Unhide(bool onlyIfShownBefore) override;
    void OnExpansionStateChanged() override;
    void InitContent() override;
    std::vector<WidgetMenuEntry> GetMenuItems() const override;
    void OnWidgetMenuItem(std::uint32_t identifier) override;

    // The platform operations.
    void ShowTelephoneList(const TelephoneList& list) override;
    void OnSessionNumberChanged() override;
    void ShowTelephoneListError() override;
    void ShowSessionNumberError(bool error, bool interactive, const std::wstring& number) override;
    bool ConfirmConferenceModeChange() override;
    void RefreshView() override;
    void ShowMessage(const std::wstring& messageId, const std::wstring& titleId) override;
    void ShowReceivingStatus(int status) override;
    void ShowSendingStatus(int status) override;
    bool MicrophoneStateDidChanged() override;
    bool SpeakerStateDidChanged() override;

    // The screen's parts of the platform operations.
    void DisplayCountryNames(const TelephoneList& list);
    void ShowSessionNumber();
    void ShowSessionNumberUnavailable();
    void ShowTelephoneListUnavailable();
    void UpdateAudioStatesFromDevices();

    std::shared_ptr<KLWidgetAudioConferenceViewController> AudioConferenceViewController() const;

private:
    std::shared_ptr<KLWidgetAudioConferenceOSX> SharedSelf() const;
    // Runs `work` on the main thread: at once there, else posted with the
    // widget held.
    void OnMain(std::function<void(KLWidgetAudioConferenceOSX&)> work);
    std::shared_ptr<KLWidgetAudioConferenceMediator> AudioConferenceMediator() const;

    // Main thread only.
    AudioState m_savedMicrophoneState = KLWidgetAudioConferenceModel::Off;
    AudioState m_savedSpeakerState = KLWidgetAudioConferenceModel::Off;
    bool m_firstExpansion = true;
    std::shared_ptr<klshared::IMessageBox> m_question;
};

}  // namespace klgui

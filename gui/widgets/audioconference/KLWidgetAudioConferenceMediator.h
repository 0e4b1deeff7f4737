#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/events/NotificationCenter.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediating.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceViewController.h"

namespace klgui
{

class ConfigureConferenceCallController;
class KLWidgetAudioConferenceOSX;

// Couples the audio-conference widget with its box: the views' toggles,
// choices and the session-number button reach the widget through it, it
// makes the observable model on first need and runs the header menu's
// entries (the audio preferences, copying the conference details, the
// configuration dialog, whose OK applies the settings and whose Cancel
// changes nothing).
//
// Threads: the main thread. Every call locks the widget and does nothing
// when it has gone.
class KLWidgetAudioConferenceMediator
    : public MacWidgetMediator<KLWidgetAudioConferenceViewController>,
      public KLWidgetAudioConferenceMediating
{
public:
    // The header menu's entries.
    static constexpr std::uint32_t kMenuConfigure = 0;
    static constexpr std::uint32_t kMenuCopyDetails = 1;
    static constexpr std::uint32_t kMenuAudioSettings = 2;
    // The preferences' tab of the audio settings.
    static constexpr const char* kAudioPreferencesTab = "PreferenceTabAudioConferencing";

    explicit KLWidgetAudioConferenceMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);
    ~KLWidgetAudioConferenceMediator() override;

    // The audio-conference widget behind the view; empty when it is gone.
    std::weak_ptr<KLWidgetAudioConferenceOSX> AudioConferenceWidgetPtr() const;

    void SpeakerStateChanged() override;
    void MicrophoneStateChanged() override;
    void AudioDevicesChanged() override;
    void SelectionChanged(unsigned index) override;
    void AcquireSessionNumber() override;
    std::shared_ptr<KLWidgetAudioConferenceModelOSX> GetModel() override;

    // A header menu entry was chosen.
    void MenuItemSelected(std::uint32_t identifier);
    // The open configuration dialog, while it is shown (tests).
    std::shared_ptr<ConfigureConferenceCallController> GetConfigureDialog() const;

private:
    void OpenConfigureDialog();
    void ConfigureDialogEnded(const Notification& notification, bool closed);
    void StopObservingDialog();

    std::shared_ptr<KLWidgetAudioConferenceModelOSX> m_audioConferenceModel;
    std::weak_ptr<ConfigureConferenceCallController> m_dialog;
    NotificationCenter::ObserverId m_closedObserver = 0;
    NotificationCenter::ObserverId m_canceledObserver = 0;
};

}  // namespace klgui

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/preferences/pages/PreferencesBaseViewController.h"

namespace klmultimedia
{
class AudioDevice;
class VoiceSender;
}  // namespace klmultimedia

namespace klplatform
{
class CheckBoxView;
class EditableFieldView;
class PopUpView;
class ProgressView;
class TextView;
}  // namespace klplatform

class PreferencesAudioProperty;
class PreferencesObjectProperty;

namespace klgui
{

class ConfigureConferenceCallController;
class GuiTimer;
class GuiTimerSource;

// What the audio page uses outside itself: the product's (Product()) or a
// test's.
struct PreferencesAudioServices
{
    // Hands work to the main thread (the device lists' poster).
    std::function<void(std::function<void()>)> post;
    // The meeting voice sender, whose capture (without sending) the page
    // runs while shown so that the microphone's level shows; empty or
    // answering none: no capture, the devices still show and change.
    std::function<std::shared_ptr<klmultimedia::VoiceSender>()> voiceSender;
    // Applies the devices to the process's audio (input, then output);
    // empty: none to apply them to.
    std::function<void(const std::string& inputUID, const std::string& outputUID)> selectDevices;
    // The level meter's timer.
    std::shared_ptr<GuiTimerSource> timers;

    static PreferencesAudioServices Product();
};

// The Audio conferencing page: the conference call (its main mode, its
// telephone conference and its text, changed through the conference-call
// dialog and written only on apply), the noise gate (its threshold shown
// as a share, 50 as 0.5, and whether it follows the voice on its own), and
// the microphone and the loudspeaker. A device chosen here is heard at once
// (the level follows it) but stored only on apply; a device changed
// elsewhere while the page is shown becomes the page's choice. While the
// page is shown the microphone is captured and its level shows; hiding the
// page ends that capture. Main thread.
class PreferencesAudioConferencingViewController : public PreferencesBaseViewController
{
public:
    static constexpr const char* kMicrophoneLevel = "Microphone level";

    explicit PreferencesAudioConferencingViewController(
        PreferencesAudioServices services = PreferencesAudioServices::Product(),
        std::shared_ptr<KLUserDefaults> defaults = nullptr);
    ~PreferencesAudioConferencingViewController() override;

    std::string TabIdentifier() const override { return kPreferenceTabAudioConferencing; }
    void RegisterProperties() override;
    void TabDidShow() override;
    void TabDidHide() override;

    // Opens the conference-call dialog as a sheet on `parentWindow`; OK
    // makes its three values the edited ones.
    void ConfigureConferenceCall(std::int64_t parentWindow);
    // One step of the level meter.
    void Tick();

    bool IsCapturing() const { return m_voiceSender != nullptr; }
    const std::shared_ptr<PreferencesObjectProperty>& NoiseGateProperty() const
    {
        return m_noiseGateProperty;
    }
    const std::shared_ptr<PreferencesAudioProperty>& InputDeviceProperty() const
    {
        return m_inputDeviceProperty;
    }
    const std::shared_ptr<PreferencesAudioProperty>& OutputDeviceProperty() const
    {
        return m_outputDeviceProperty;
    }
    const std::shared_ptr<klmultimedia::AudioDevice>& InputDevice() const { return m_inputDevice; }

    // The noise gate's value as the page shows it, and the stored value of
    // a shown one (0.3 gives 30).
    static double ShownNoiseGate(double stored) { return stored / 100.0; }
    static double StoredNoiseGate(double shown) { return shown * 100.0; }

private:
    class NoiseGateValidator;

    void AddConferenceRows();
    void AddNoiseGateRows();
    void AddDeviceRow(const std::shared_ptr<PreferencesAudioProperty>& property,
                      const std::shared_ptr<klmultimedia::AudioDevice>& device,
                      const std::string& label, std::shared_ptr<klplatform::PopUpView>& popUp);
    // The edited device of a property reaches its list at once (the level
    // follows the choice before it is applied).
    void PropertyDeviceChanged(PreferencesAudioProperty& property,
                               klmultimedia::AudioDevice& device);
    // A list's selection changed (a choice here, the stored key elsewhere,
    // a device gone): the property follows it, the driver switches.
    void ListDeviceChanged(PreferencesAudioProperty& property, klmultimedia::AudioDevice& device);
    void ScheduleTick();

    PreferencesAudioServices m_services;
    std::shared_ptr<klmultimedia::AudioDevice> m_inputDevice;
    std::shared_ptr<klmultimedia::AudioDevice> m_outputDevice;
    std::shared_ptr<PreferencesObjectProperty> m_audioConferenceMainModeProperty;
    std::shared_ptr<PreferencesObjectProperty> m_phoneConferenceSelectionProperty;
    std::shared_ptr<PreferencesObjectProperty> m_phoneConferenceTextProperty;
    std::shared_ptr<PreferencesObjectProperty> m_noiseGateProperty;
    std::shared_ptr<PreferencesObjectProperty> m_autoThresholdProperty;
    std::shared_ptr<PreferencesAudioProperty> m_inputDeviceProperty;
    std::shared_ptr<PreferencesAudioProperty> m_outputDeviceProperty;
    std::shared_ptr<NoiseGateValidator> m_noiseGateValidator;
    std::shared_ptr<klplatform::EditableFieldView> m_noiseGateField;
    std::shared_ptr<klplatform::PopUpView> m_inputPopUp;
    std::shared_ptr<klplatform::PopUpView> m_outputPopUp;
    std::shared_ptr<klplatform::ProgressView> m_level;
    std::shared_ptr<ConfigureConferenceCallController> m_conferenceDialog;
    std::shared_ptr<klmultimedia::VoiceSender> m_voiceSender;
    std::unique_ptr<GuiTimer> m_timer;
    std::uint64_t m_inputListToken = 0;
    std::uint64_t m_outputListToken = 0;
    bool m_shown = false;
};

}  // namespace klgui

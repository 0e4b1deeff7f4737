#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/application/windows/HeadlessView.h"

namespace klmultimedia
{
class AudioDevice;
}  // namespace klmultimedia

namespace klplatform
{
class ButtonView;
class ProgressView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class GuiTimer;
class GuiTimerSource;
class KLWidgetAudioConferenceMediating;

// The voice view of the audio-conference widget (shown while the
// conference goes over the connection): per device a button that toggles
// it, its state's picture and label, and a level bar shown while the device
// is on. Its two bars move on a 0.1-s tick that runs while the widget is
// expanded: the speaker's with the output device's level, the microphone's
// with the input device's (the models follow the media manager's level
// notifications: the played voice's and the voice sender's capture).
//
// Printed: "Button Microphone", "Microphone: <label>", "Microphone level:
// <n>%" (while on), the same three for "Speaker". `press <box> Microphone`
// and `press <box> Speaker` toggle.
//
// Threads: the main thread. The device models' observers may come on other
// threads; they post to the main thread, holding the controller weakly.
class KLWidgetAudioViewController : public std::enable_shared_from_this<KLWidgetAudioViewController>
{
public:
    static constexpr const char* kViewName = "KLWidgetAudioView";
    static constexpr const char* kMicrophoneButton = "Microphone";
    static constexpr const char* kSpeakerButton = "Speaker";
    static constexpr const char* kMicrophoneLabel = "Microphone";
    static constexpr const char* kSpeakerLabel = "Speaker";
    static constexpr const char* kMicrophoneLevel = "Microphone level";
    static constexpr const char* kSpeakerLevel = "Speaker level";
    static constexpr std::chrono::milliseconds kTickInterval{100};
    // The segments a meter shows: its width over its segment picture's.
    static constexpr float kLevelSegments = 10.0f;

    // The values a device's row shows (the views follow them).
    struct DeviceBindings
    {
        bool enabled = false;  // state ≠ Off
        bool on = false;       // state = On
        bool hidden = true;    // the meter is hidden (state ≠ On)
        std::string image;
        std::wstring label;
    };

    // Over the process's device models (`input` and `output` for tests;
    // empty: AudioDevice::InputDevice and OutputDevice), ticking on
    // `timers` (empty: the main loop's). Mutes the input device.
    static std::shared_ptr<KLWidgetAudioViewController> Create(
        std::weak_ptr<KLWidgetAudioConferenceMediating> mediator,
        std::shared_ptr<klmultimedia::AudioDevice> input = nullptr,
        std::shared_ptr<klmultimedia::AudioDevice> output = nullptr,
        std::shared_ptr<GuiTimerSource> timers = nullptr);
    ~KLWidgetAudioViewController();
    KLWidgetAudioViewController(const KLWidgetAudioViewController&) = delete;
    KLWidgetAudioViewController& operator=(const KLWidgetAudioViewController&) = delete;

    // An AudioState (0 off, 1 on, 2 muted); other values change only the
    // three flags.
    void SetSpeakerState(int state);
    void SetMicrophoneState(int state);
    // 1 while the device is on or muted, 0 while off.
    int GetSpeakerState() const;
    int GetMicrophoneState() const;
    const DeviceBindings& GetSpeakerBindings() const { return m_speaker; }
    const DeviceBindings& GetMicrophoneBindings() const { return m_microphone; }

    // The buttons' actions: the mediator toggles the model's state.
    void ChangeSpeakerState();
    void ChangeMicrophoneState();

    // Expanded starts the tick (once), collapsed stops it.
    void WidgetExpansionStateChanged(bool expanded);
    void Tick();
    void InvalidateTimer();
    bool IsTicking() const { return m_timer != nullptr; }
    // The widget goes: no more calls into the mediator, no tick.
    void ResetWidgetMediator();

    const std::shared_ptr<klmultimedia::AudioDevice>& GetInputDevice() const { return m_input; }
    const std::shared_ptr<klmultimedia::AudioDevice>& GetOutputDevice() const { return m_output; }
    std::shared_ptr<klplatform::HeadlessView> GetView() const;

private:
    KLWidgetAudioViewController(std::weak_ptr<KLWidgetAudioConferenceMediating> mediator,
                                std::shared_ptr<klmultimedia::AudioDevice> input,
                                std::shared_ptr<klmultimedia::AudioDevice> output,
                                std::shared_ptr<GuiTimerSource> timers);
    void Build();
    void Observe();
    void DeviceChanged(bool output, const std::string& property);
    void ScheduleTick();
    void Show(const DeviceBindings& bindings, klplatform::ButtonView& button,
              klplatform::TextView& label, klplatform::ProgressView& level);

    std::weak_ptr<KLWidgetAudioConferenceMediating> m_mediator;
    const std::shared_ptr<klmultimedia::AudioDevice> m_input;
    const std::shared_ptr<klmultimedia::AudioDevice> m_output;
    const std::shared_ptr<GuiTimerSource> m_timers;
    std::uint64_t m_inputObserver = 0;
    std::uint64_t m_outputObserver = 0;
    std::unique_ptr<GuiTimer> m_timer;
    DeviceBindings m_speaker;
    DeviceBindings m_microphone;

    std::shared_ptr<klplatform::StackView> m_view;
    std::shared_ptr<klplatform::ButtonView> m_microphoneButton;
    std::shared_ptr<klplatform::TextView> m_microphoneLabel;
    std::shared_ptr<klplatform::ProgressView> m_microphoneLevel;
    std::shared_ptr<klplatform::ButtonView> m_speakerButton;
    std::shared_ptr<klplatform::TextView> m_speakerLabel;
    std::shared_ptr<klplatform::ProgressView> m_speakerLevel;
};

}  // namespace klgui

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "media/audio/devices/AudioDeviceIdentifier.h"

namespace klplatform
{
class ProgressView;
}  // namespace klplatform

namespace klmultimedia
{
class AudioDevice;
class CMediaCallbackHandle;
class CMediaManager;
class VoiceSender;
}  // namespace klmultimedia

namespace klgui
{

class AudioDeviceChoiceView;

// What the audio window uses outside itself: the product's (Product()) or a
// test's.
struct AudioWindowServices
{
    // Hands work to the main thread (also the device models' poster).
    std::function<void(std::function<void()>)> post;
    // The media manager the microphone's chain posts to and the threshold
    // is heard from.
    std::function<std::shared_ptr<klmultimedia::CMediaManager>()> mediaManager;
    // The meeting voice sender, whose capture the window runs while shown
    // (capture without sending); empty when there is none.
    std::function<std::shared_ptr<klmultimedia::VoiceSender>()> voiceSender;
    // Applies a device choice (input, then output) to the process's audio.
    std::function<void(const klmultimedia::AudioDeviceIdentifier& input,
                       const klmultimedia::AudioDeviceIdentifier& output)>
        selectDevices;
    // Why the stand-in devices are in use (shown below the levels); empty
    // while the machine's own are.
    std::function<std::string()> standInReason;

    // The main thread's poster, the process's media manager, meeting voice
    // sender and audio driver, and the process's choice of devices.
    static AudioWindowServices Product();
};

// The window "Audio": the input and output device a person chose, each a
// pop-up of the devices of its direction (the standard entry first), and
// the levels as meters: "Microphone level" with the noise gate's
// "Threshold" below it, and "Speaker level"; below them, while the stand-in
// devices are in use, "Stand-in devices" says why.
//
// The pop-ups are the device models' (klmultimedia::AudioDevice): a choice
// goes through the model's setter and is kept in the user defaults under
// the model's key, and the pop-ups follow the models (devices plugged in or
// out, a selection changed elsewhere). The levels are the models' levels,
// which follow the level notifications of the media manager; the threshold
// is the manager's event 265. While the window is shown it holds the meeting
// voice sender with its capture running (the sender's level monitor reports
// both); closing the window lets go of it. A choice applies to the process's
// audio through the services.
//
// Threads: made, shown, acted on and closed on the main thread; model
// changes and media events may arrive on any thread and move to the main
// thread through the services' poster. Always owned by a shared pointer;
// posted work holds it weakly.
class AudioWindowController : public KLWindowController
{
public:
    static constexpr const char* kTitle = "Audio";
    static constexpr const char* kMicrophone = "Microphone";
    static constexpr const char* kSpeaker = "Speaker";
    static constexpr const char* kMicrophoneLevel = "Microphone level";
    static constexpr const char* kThreshold = "Threshold";
    static constexpr const char* kSpeakerLevel = "Speaker level";

    static std::shared_ptr<AudioWindowController> Create(AudioWindowServices services);
    // The process's window, made with the product's services on first use
    // and kept until ReleaseShared (closing only hides it), shown. Main
    // thread.
    static void ShowShared();
    // Drops the process's window (the interface's shutdown).
    static void ReleaseShared();

    struct PrivateTag
    {
    };
    AudioWindowController(PrivateTag, AudioWindowServices services);
    ~AudioWindowController() override;

    // Whether the window holds the sender's capture (while it is shown).
    bool IsMeasuring() const;

protected:
    void WindowDidShow() override;
    void WindowWillClose() override;

private:
    void Build();
    void Connect();
    void Chosen(klmultimedia::AudioDevice& device, const std::wstring& key, int index);
    void RefreshDevices();
    void RefreshLevels();
    // Runs `work` on the window from the main thread, if it is still there.
    // Callable from any thread: the window is locked only inside the posted
    // task, so no other thread ever holds (and might drop) its last reference.
    static void OnMainThread(const std::weak_ptr<KLWindowController>& window,
                             const std::function<void(std::function<void()>)>& post,
                             std::function<void(AudioWindowController&)> work);

    const AudioWindowServices m_services;
    std::shared_ptr<klmultimedia::AudioDevice> m_input;
    std::shared_ptr<klmultimedia::AudioDevice> m_output;
    std::uint64_t m_inputObserver = 0;
    std::uint64_t m_outputObserver = 0;
    std::unique_ptr<klmultimedia::CMediaCallbackHandle> m_thresholdHandle;
    std::shared_ptr<klmultimedia::VoiceSender> m_sender;

    std::shared_ptr<AudioDeviceChoiceView> m_microphoneChoice;
    std::shared_ptr<AudioDeviceChoiceView> m_speakerChoice;
    std::shared_ptr<klplatform::ProgressView> m_microphoneLevel;
    std::shared_ptr<klplatform::ProgressView> m_threshold;
    std::shared_ptr<klplatform::ProgressView> m_speakerLevel;

    // Main thread only.
    float m_thresholdValue = 0;
};

}  // namespace klgui

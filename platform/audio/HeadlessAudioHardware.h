#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/AudioHardware.h"

namespace klplatform
{

// The stand-in audio hardware of a machine without sound devices: the
// stand-in microphone (input, master volume) and the stand-in speaker
// (output, master volume and mute), each the default of its direction.
// Tests plug devices in and out, move the defaults and turn the controls as
// a user at the machine would; each change reaches the listeners.
class HeadlessAudioHardware : public AudioHardware
{
public:
    static constexpr std::uint32_t kMicrophoneId = 40;
    static constexpr std::uint32_t kSpeakerId = 41;
    static constexpr const char* kMicrophoneUid = "kl-standin-microphone";
    static constexpr const char* kSpeakerUid = "kl-standin-speaker";

    HeadlessAudioHardware();

    // The process's stand-in (the object behind AudioHardware::Instance).
    static HeadlessAudioHardware& Standin();

    // Back to the two stand-in devices at their first settings; listeners stay.
    void Restore();
    // A device with the given controls (elements of the volume, and a mute);
    // a device with that id is replaced. Reports a device-list change.
    void PlugIn(const AudioDeviceInfo& device, std::vector<std::uint32_t> volumeElements,
                bool mute);
    void Unplug(std::uint32_t deviceId);
    void SetDefaultDevice(AudioDirection direction, std::uint32_t deviceId);
    // The device list read fails while set (as when the system's audio
    // service is gone).
    void SetListUnreadable(bool unreadable);

    std::optional<std::vector<std::uint32_t>> DeviceIds() const override;
    std::optional<AudioDeviceInfo> Device(std::uint32_t deviceId) const override;
    std::uint32_t DefaultDevice(AudioDirection direction) const override;
    bool GetVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element,
                   float& volume) const override;
    bool SetVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element,
                   float volume) override;
    bool GetMute(std::uint32_t deviceId, AudioDirection direction, bool& mute) const override;
    bool SetMute(std::uint32_t deviceId, AudioDirection direction, bool mute) override;

private:
    struct Entry
    {
        AudioDeviceInfo info;
        std::map<std::uint32_t, float> volumes;  // by element
        std::optional<bool> mute;
    };

    const Entry* Find(std::uint32_t deviceId, AudioDirection direction) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_devices;  // in the order they were plugged in
    std::uint32_t m_defaultInput = 0;
    std::uint32_t m_defaultOutput = 0;
    bool m_listUnreadable = false;
};

}  // namespace klplatform

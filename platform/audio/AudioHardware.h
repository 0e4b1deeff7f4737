#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ListenerRegistry.h"

namespace klplatform
{

enum class AudioDirection
{
    Input,
    Output,
};

// One device as the machine lists it.
struct AudioDeviceInfo
{
    std::uint32_t id = 0;  // never 0
    std::string uid;       // stable across runs
    std::string name;
    bool aggregate = false;  // made of other devices
    std::uint32_t inputStreams = 0;
    std::uint32_t outputStreams = 0;
};

// The machine's audio devices: the list, the default device of each
// direction, and each device's volume and mute controls. Volume element 0 is
// the master volume, 1 and 2 the channels; a device may have any of them.
//
// Threads: any; the object locks itself. Listeners are called on the thread
// that made the change (the hardware's own thread on a real machine), outside
// the lock; a listener may read the hardware but must not remove itself.
class AudioHardware
{
public:
    enum class Change
    {
        DeviceList,
        DefaultDevice,
        Volume,
        Mute,
    };
    // For Volume and Mute: the device, direction and element that changed.
    using Listener = std::function<void(Change change, std::uint32_t deviceId,
                                        AudioDirection direction, std::uint32_t element)>;

    AudioHardware() = default;
    virtual ~AudioHardware() = default;
    AudioHardware(const AudioHardware&) = delete;
    AudioHardware& operator=(const AudioHardware&) = delete;

    // The ids of every device; none when the list cannot be read.
    virtual std::optional<std::vector<std::uint32_t>> DeviceIds() const = 0;
    virtual std::optional<AudioDeviceInfo> Device(std::uint32_t deviceId) const = 0;
    // 0 when the direction has no default device.
    virtual std::uint32_t DefaultDevice(AudioDirection direction) const = 0;
    // The device of that UID in the list DeviceIds gives; 0 for an unknown
    // UID or when the list cannot be read.
    std::uint32_t DeviceForUid(const std::string& uid) const;

    // Whether GetVolume, GetMute would find the control.
    bool HasVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element) const;
    bool HasMute(std::uint32_t deviceId, AudioDirection direction) const;
    // False (and `volume` untouched) without the control.
    virtual bool GetVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element,
                           float& volume) const = 0;
    virtual bool SetVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element,
                           float volume) = 0;
    virtual bool GetMute(std::uint32_t deviceId, AudioDirection direction, bool& mute) const = 0;
    virtual bool SetMute(std::uint32_t deviceId, AudioDirection direction, bool mute) = 0;

    // Every change is reported to every listener; the token removes it.
    std::uint64_t AddListener(Listener listener);
    void RemoveListener(std::uint64_t token);

    // The machine's hardware: the sound server's, or the stand-in without one
    // (platform/audio/pulse/SoundServerChoice.h).
    static AudioHardware& Instance();

protected:
    // Calls every listener with one change; the caller holds none of its own
    // locks.
    void Report(Change change, std::uint32_t deviceId, AudioDirection direction,
                std::uint32_t element) const;

private:
    ListenerRegistry<Listener> m_listeners;
};

}  // namespace klplatform

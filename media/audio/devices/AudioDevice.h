#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioHardware.h"

class KLUserDefaults;

namespace klmultimedia
{

// The model of one audio direction for the audio widgets and preferences:
// the machine's devices of that direction behind a leading standard entry
// that follows the system default, the device the user selected (a device
// UID kept in the user defaults under the object's key, which this class
// reads and observes but never writes), the selected device's volume,
// channel volumes and mute kept in step with the hardware both ways, and the
// direction's level, which follows the level notification of its direction
// on the default notification centre.
//
// Threads: a main-thread object. Volume and mute changes of the hardware
// arrive on the hardware's thread and are applied there (as the platform's
// listeners do); device-list and default-device changes are posted to the
// main thread through the poster given at creation. A level notification is
// taken on the thread that posts it (the main thread for the input level,
// the voice receiver's for the output level), so the level is an atomic.
// Observers run on the thread of the change; they may read the object but
// must not destroy it.
class AudioDevice : public std::enable_shared_from_this<AudioDevice>
{
public:
    using Scope = klplatform::AudioDirection;
    struct Entry
    {
        std::string deviceUUID;
        std::wstring deviceName;
        std::uint32_t audioDeviceID = 0;
        bool operator==(const Entry& other) const
        {
            return deviceUUID == other.deviceUUID && deviceName == other.deviceName &&
                   audioDeviceID == other.audioDeviceID;
        }
    };
    using MainThreadPoster = std::function<void(std::function<void()> work)>;
    // The name of the property that changed ("devices", "selectedDeviceUUID",
    // "selectedDeviceVolume", "selectedDeviceVolumeMute", "selectedDeviceLevel", ...).
    using Observer = std::function<void(const std::string& property)>;

    // The level notifications (posted by the media manager and the playback
    // queue) and the key of their float level; each model observes the one
    // of its direction and hands the level to InputLevelChanged.
    static constexpr const char* kInputLevelNotification =
        "AudioDeviceInputLevelChangedNotification";
    static constexpr const char* kOutputLevelNotification =
        "AudioDeviceOutputLevelChangedNotification";
    static constexpr const char* kLevelKey = "AudioDeviceLevelChangedKey";
    static constexpr const char* kDefaultInputDeviceUID = "DefaultInputDevice";
    static constexpr const char* kDefaultOutputDeviceUID = "DefaultOutputDevice";

    // Listening instances, for views that live with them; the current-device
    // ones answer one question (which device is selected now) and are not kept.
    static std::shared_ptr<AudioDevice> InputDevice(MainThreadPoster poster = {});
    static std::shared_ptr<AudioDevice> OutputDevice(MainThreadPoster poster = {});
    static std::shared_ptr<AudioDevice> CurrentInputDevice();
    static std::shared_ptr<AudioDevice> CurrentOutputDevice();
    // The poster defaults to the main loop's.
    static std::shared_ptr<AudioDevice> Create(Scope scope, std::wstring defaultsName,
                                               bool listenToDevices, MainThreadPoster poster = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // None when the device list could not be read.
    const std::optional<std::vector<Entry>>& GetDevices() const { return m_devices; }
    std::vector<std::wstring> GetDeviceNames() const;
    void ReloadDevices();

    const std::string& GetSelectedDeviceUUID() const { return m_selectedDeviceUUID; }
    void SetSelectedDeviceUUID(const std::string& uuid);
    std::uint32_t GetSelectedDeviceID() const;
    std::wstring GetSelectedDeviceName() const;
    void SetSelectedDeviceName(const std::wstring& name);

    float GetSelectedDeviceVolume() const { return m_selectedDeviceVolume; }
    void SetSelectedDeviceVolume(float volume);
    float GetSelectedDeviceChannelOne() const { return m_selectedDeviceChannelOne; }
    float GetSelectedDeviceChannelTwo() const { return m_selectedDeviceChannelTwo; }
    void SetSelectedDeviceChannelOne(float volume);
    void SetSelectedDeviceChannelTwo(float volume);
    bool GetSelectedDeviceVolumeMute() const { return m_selectedDeviceVolumeMute; }
    void SetSelectedDeviceVolumeMute(bool mute);

    float GetSelectedDeviceLevel() const { return m_selectedDeviceLevel.load(); }
    // The level notification of this direction (the media manager and the
    // playback queue post it); a notification without a float under
    // kLevelKey changes nothing.
    void InputLevelChanged(float level);
    const char* GetLevelNotificationName() const
    {
        return m_scope == Scope::Input ? kInputLevelNotification : kOutputLevelNotification;
    }

    bool GetListenToDevices() const { return m_listenToDevices; }
    void SetListenToDevices(bool listen);
    std::uint32_t GetListenedDeviceID() const { return m_listenedDeviceID; }

    std::uint32_t DefaultDeviceID() const;
    std::wstring DefaultDeviceName() const;
    std::string DefaultDeviceUUIDForDefaultHardware() const;

    // Lookups in the list: the first entry that matches; empty or 0 when none does.
    std::wstring AudioDeviceNameForAudioDeviceID(std::uint32_t id) const;
    std::string AudioDeviceUUIDForAudioDeviceID(std::uint32_t id) const;
    std::uint32_t AudioDeviceIDForAudioDeviceName(const std::wstring& name) const;
    std::string AudioDeviceUUIDForAudioDeviceName(const std::wstring& name) const;
    std::wstring AudioDeviceNameForAudioDeviceUUID(const std::string& uuid) const;
    std::uint32_t AudioDeviceIDForAudioDeviceUUID(const std::string& uuid) const;

    std::uint64_t AddObserver(Observer observer);
    void RemoveObserver(std::uint64_t token);

private:
    AudioDevice(Scope scope, std::wstring defaultsName, MainThreadPoster poster);
    void Initialise(bool listenToDevices);

    std::optional<std::vector<Entry>> CreateDeviceArray() const;
    void SetDevices(std::optional<std::vector<Entry>> devices);
    void DefaultsChanged();
    void UpdateStandardDevice();
    void OnHardwareChange(klplatform::AudioHardware::Change change, std::uint32_t deviceId,
                          klplatform::AudioDirection direction, std::uint32_t element);

    void RegisterDeviceVolumeListener();
    void UnregisterDeviceVolumeListener();
    void RegisterDeviceVolumeMuteListener(std::uint32_t deviceId);
    void UnregisterDeviceVolumeMuteListener(std::uint32_t deviceId);
    void SetVolumeForDevice(std::uint32_t deviceId, float volume);
    void SetVolumeMuteForDevice(std::uint32_t deviceId, bool mute);
    void SetVolumeQuietly(float volume);
    void SetChannelQuietly(std::uint32_t element, float volume);
    void Notify(const std::string& property);

    klplatform::AudioHardware& m_hardware;
    const Scope m_scope;
    const std::wstring m_defaultsName;
    MainThreadPoster m_poster;
    std::shared_ptr<KLUserDefaults> m_userDefaults;
    std::uint64_t m_defaultsObserver = 0;
    std::uint64_t m_hardwareListener = 0;
    std::uint64_t m_levelObserver = 0;

    std::optional<std::vector<Entry>> m_devices;
    std::string m_selectedDeviceUUID;
    std::atomic<float> m_selectedDeviceLevel{0.0f};
    std::uint32_t m_listenedDeviceID = 0;
    bool m_selectedDeviceVolumeMute = false;
    bool m_muteListenerRegistered = false;
    bool m_listenToDevices = false;
    // The listeners the hardware reports to, by what they stand for.
    bool m_volumeListened[3] = {false, false, false};
    float m_selectedDeviceChannelOne = 0;
    float m_selectedDeviceChannelTwo = 0;
    float m_selectedDeviceVolume = 0;

    std::mutex m_observerMutex;  // guards the two members below
    std::uint64_t m_nextObserver = 1;
    std::map<std::uint64_t, std::shared_ptr<Observer>> m_observers;
};

}  // namespace klmultimedia

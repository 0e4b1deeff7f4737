/*
 * Keeps a model of one audio direction in step with the hardware, the stored device preference and
 * the level notifications. Initialise builds the device list and installs the callbacks before it
 * turns the stored UID into a selection, because UIDs are resolved through that list. Selecting a
 * device moves the volume and mute tracking to it; changes made through the setters go out to the
 * hardware, changes from the hardware are read into the fields, and both are announced through
 * Notify. A device id of 0 stands for no device.
 */
#include "media/audio/devices/AudioDevice.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>

#include "app/events/NotificationCenter.h"
#include "core/text/LocalisedText.h"
#include "core/text/TextConversion.h"
#include "platform/application/loop/MainLoop.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klmultimedia
{

namespace
{

// Element 0 is the device's overall control, 1 and 2 are its separate channels. The numbers also
// index m_volumeListened, which has three slots.
constexpr std::uint32_t kMasterElement = 0;
constexpr std::uint32_t kChannelOneElement = 1;
constexpr std::uint32_t kChannelTwoElement = 2;

}  // namespace

std::shared_ptr<AudioDevice> AudioDevice::InputDevice(MainThreadPoster poster)
{
    return Create(Scope::Input, klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac, true,
                  std::move(poster));
}

std::shared_ptr<AudioDevice> AudioDevice::OutputDevice(MainThreadPoster poster)
{
    return Create(Scope::Output, klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac, true,
                  std::move(poster));
}

// Passing false turns off only the reaction to device-list and default-device changes. While the
// object is held it still follows volume, mute, level and the user defaults.
std::shared_ptr<AudioDevice> AudioDevice::CurrentInputDevice()
{
    return Create(Scope::Input, klshared::UserSettingsKeys::MultiMedia_RecordingDeviceMac, false);
}

std::shared_ptr<AudioDevice> AudioDevice::CurrentOutputDevice()
{
    return Create(Scope::Output, klshared::UserSettingsKeys::MultiMedia_PlayDeviceMac, false);
}

std::shared_ptr<AudioDevice> AudioDevice::Create(Scope scope, std::wstring defaultsName,
                                                 bool listenToDevices, MainThreadPoster poster)
{
    // Construction takes two steps because Initialise hands out weak_from_this, which is empty
    // until a shared pointer owns the object. The constructor is private, so make_shared cannot be
    // used.
    std::shared_ptr<AudioDevice> device(
        new AudioDevice(scope, std::move(defaultsName), std::move(poster)));
    device->Initialise(listenToDevices);
    return device;
}

// m_poster is never left empty, so OnHardwareChange can call it without a check.
AudioDevice::AudioDevice(Scope scope, std::wstring defaultsName, MainThreadPoster poster)
    : m_hardware(klplatform::AudioHardware::Instance()),
      m_scope(scope),
      m_defaultsName(std::move(defaultsName)),
      m_poster(poster ? std::move(poster)
                      : [](std::function<void()> work)
                   { klplatform::MainLoop::Instance().Post(std::move(work)); })
{
}

void AudioDevice::Initialise(bool listenToDevices)
{
    // Assigned directly instead of through SetDevices: there is no selection yet that could need
    // the fallback.
    m_devices = CreateDeviceArray();
    // The callbacks capture a weak pointer. A strong one would keep the object alive through its
    // own registrations, and the destructor that removes them would never run.
    std::weak_ptr<AudioDevice> weak = weak_from_this();
    m_hardwareListener = m_hardware.AddListener(
        [weak](klplatform::AudioHardware::Change change, std::uint32_t deviceId,
               klplatform::AudioDirection direction, std::uint32_t element)
        {
            if (auto self = weak.lock())
            {
                self->OnHardwareChange(change, deviceId, direction, element);
            }
        });
    SetListenToDevices(listenToDevices);
    // From any poster, on its thread; the float level is all it carries.
    m_levelObserver = klgui::NotificationCenter::DefaultCenter().AddObserver(
        GetLevelNotificationName(),
        [weak](const klgui::Notification& notification)
        {
            const auto level = notification.userInfo.find(kLevelKey);
            if (level == notification.userInfo.end())
            {
                return;
            }
            // The pointer form of any_cast gives null for another type instead of throwing, so a
            // level sent as a double is ignored.
            const float* value = std::any_cast<float>(&level->second);
            auto self = weak.lock();
            if (value && self)
            {
                self->InputLevelChanged(*value);
            }
        });
    m_userDefaults = KLUserDefaults::GetKLUserDefaults();
    m_defaultsObserver = m_userDefaults->AddObserver(m_defaultsName,
                                                     [weak](const std::wstring&)
                                                     {
                                                         if (auto self = weak.lock())
                                                         {
                                                             self->DefaultsChanged();
                                                         }
                                                     });
    // The initial reading selects the device at once.
    DefaultsChanged();
}

AudioDevice::~AudioDevice()
{
    // Waits for a delivery on another thread; one on this thread (the last
    // holder let go inside it) only ends after this.
    klgui::NotificationCenter::DefaultCenter().RemoveObserver(m_levelObserver);
    // The last owner is gone by now, so weak.lock() gives null in the callbacks; one that fires
    // during the remaining removals does nothing.
    m_listenToDevices = false;
    UnregisterDeviceVolumeListener();
    m_userDefaults->RemoveObserver(m_defaultsObserver, m_defaultsName);
    m_hardware.RemoveListener(m_hardwareListener);
}

std::vector<std::wstring> AudioDevice::GetDeviceNames() const
{
    // The names keep the order of the list, so a position here is also the position in GetDevices,
    // with the standard entry at 0. A list that could not be read gives no names.
    std::vector<std::wstring> names;
    if (m_devices)
    {
        for (const auto& entry : *m_devices)
        {
            names.push_back(entry.deviceName);
        }
    }
    return names;
}

void AudioDevice::ReloadDevices()
{
    SetDevices(CreateDeviceArray());
}

std::optional<std::vector<AudioDevice::Entry>> AudioDevice::CreateDeviceArray() const
{
    const auto ids = m_hardware.DeviceIds();
    // An unreadable list stays distinct from a machine without devices, which still yields the
    // standard entry.
    if (!ids)
    {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    // The standard entry has a fixed UID but carries the id the system default has at this moment.
    // It therefore goes stale when the default changes and must be rebuilt, as
    // UpdateStandardDevice does.
    entries.push_back(
        {DefaultDeviceUUIDForDefaultHardware(),
         klhelper::LocalisedText(m_scope == Scope::Input ? L"IDS_STANDARD_RECORDING_DEV"
                                                         : L"IDS_STANDARD_PLAYBACK_DEV"),
         DefaultDeviceID()});
    for (const auto id : *ids)
    {
        const auto device = m_hardware.Device(id);
        // Aggregates, and devices without a stream in this direction, are
        // not offered.
        if (!device || device->aggregate ||
            (m_scope == Scope::Input ? device->inputStreams : device->outputStreams) == 0)
        {
            continue;
        }
        entries.push_back({device->uid, klhelper::Utf8ToWString(device->name), id});
    }
    return entries;
}

void AudioDevice::SetDevices(std::optional<std::vector<Entry>> devices)
{
    m_devices = std::move(devices);
    // Observers called here see the new list while the old selection is still in place.
    Notify("devices");
    // The selection falls back to the standard entry when its device went.
    const std::uint32_t selected = GetSelectedDeviceID();
    // Say the selected device had id 52 and was unplugged, and the default is 41. Its UID is no
    // longer found, so the selected id is 0 and no entry matches. DefaultDeviceName then looks up
    // 41, meets the standard entry first, and its name selects the standard UID. With no list at
    // all, the name and the UID both come out empty and nothing is tracked.
    const bool present = m_devices && std::any_of(m_devices->begin(), m_devices->end(),
                                                  [&](const Entry& entry)
                                                  { return entry.audioDeviceID == selected; });
    if (!present)
    {
        SetSelectedDeviceName(DefaultDeviceName());
    }
}

void AudioDevice::SetSelectedDeviceUUID(const std::string& uuid)
{
    // The UID is stored as given, even when the list does not hold it; the id is then 0 and no
    // device is tracked.
    m_selectedDeviceUUID = uuid;
    Notify("selectedDeviceUUID");
    // Works on m_listenedDeviceID, which still names the previous device although the selection
    // has changed. It must come before the registration, which skips reading the new device's mute
    // while the old mute flag is set.
    UnregisterDeviceVolumeListener();
    RegisterDeviceVolumeListener();
}

std::uint32_t AudioDevice::GetSelectedDeviceID() const
{
    return AudioDeviceIDForAudioDeviceUUID(m_selectedDeviceUUID);
}

std::wstring AudioDevice::GetSelectedDeviceName() const
{
    return AudioDeviceNameForAudioDeviceUUID(m_selectedDeviceUUID);
}

void AudioDevice::SetSelectedDeviceName(const std::wstring& name)
{
    // A name that is not in the list becomes an empty UID, and duplicate names resolve to the
    // first entry.
    SetSelectedDeviceUUID(AudioDeviceUUIDForAudioDeviceName(name));
}

void AudioDevice::DefaultsChanged()
{
    const auto stored = m_userDefaults->StringForKey(m_defaultsName);
    // A missing preference and a UID that is not in the present list both give 0 and so lead to
    // the default device.
    std::uint32_t id =
        stored ? AudioDeviceIDForAudioDeviceUUID(klhelper::WStringToUtf8(*stored)) : 0;
    if (id == 0)
    {
        id = DefaultDeviceID();
    }
    // The standard entry comes first with the default device's id: a stored
    // UID of the current default selects the standard entry too.
    SetSelectedDeviceUUID(AudioDeviceUUIDForAudioDeviceID(id));
}

void AudioDevice::UpdateStandardDevice()
{
    // A device the user picked explicitly does not move with the system default.
    if (m_selectedDeviceUUID != DefaultDeviceUUIDForDefaultHardware())
    {
        return;
    }
    // The reload has to come first, since the selection finds its id through the list. When the
    // default goes from 41 to 57, the standard entry is rebuilt with 57, and selecting the same
    // UID again then drops 41 and tracks 57. Without the reload it would resolve to 41 again.
    ReloadDevices();
    // Moves the volume listeners to the new default device.
    SetSelectedDeviceUUID(m_selectedDeviceUUID);
}

void AudioDevice::SetSelectedDeviceVolume(float volume)
{
    const float old = m_selectedDeviceVolume;
    // Stored and announced before the comparison, so observers hear of each call, including one
    // that changes nothing and never reaches the hardware.
    SetVolumeQuietly(volume);
    if (std::fabs(old - volume) < std::numeric_limits<float>::epsilon())
    {
        return;
    }
    // One overall volume applies to both channels, so any balance between them is levelled.
    m_selectedDeviceChannelOne = volume;
    m_selectedDeviceChannelTwo = volume;
    SetVolumeForDevice(GetSelectedDeviceID(), volume);
}

void AudioDevice::SetSelectedDeviceChannelOne(float volume)
{
    m_selectedDeviceChannelOne = volume;
    Notify("selectedDeviceChannelOne");
    SetSelectedDeviceVolume(std::max(m_selectedDeviceChannelOne, m_selectedDeviceChannelTwo));
}

void AudioDevice::SetSelectedDeviceChannelTwo(float volume)
{
    m_selectedDeviceChannelTwo = volume;
    Notify("selectedDeviceChannelTwo");
    SetSelectedDeviceVolume(std::max(m_selectedDeviceChannelOne, m_selectedDeviceChannelTwo));
}

void AudioDevice::SetSelectedDeviceVolumeMute(bool mute)
{
    const bool old = m_selectedDeviceVolumeMute;
    m_selectedDeviceVolumeMute = mute;
    Notify("selectedDeviceVolumeMute");
    // Input devices keep the flag in the model only; their hardware mute is not touched.
    if (old == mute || m_scope != Scope::Output)
    {
        return;
    }
    SetVolumeMuteForDevice(GetSelectedDeviceID(), mute);
}

void AudioDevice::InputLevelChanged(float level)
{
    m_selectedDeviceLevel = level;
    Notify("selectedDeviceLevel");
}

void AudioDevice::SetListenToDevices(bool listen)
{
    // The listener to the hardware stays installed; this flag decides
    // whether device-list and default changes are taken.
    m_listenToDevices = listen;
}

std::uint32_t AudioDevice::DefaultDeviceID() const
{
    return m_hardware.DefaultDevice(m_scope);
}

std::wstring AudioDevice::DefaultDeviceName() const
{
    return AudioDeviceNameForAudioDeviceID(DefaultDeviceID());
}

std::string AudioDevice::DefaultDeviceUUIDForDefaultHardware() const
{
    return m_scope == Scope::Input ? kDefaultInputDeviceUID : kDefaultOutputDeviceUID;
}

// Generates one linear search per key and result pair. Results are returned by value, so they
// outlive a reload of the list. With 41 as the default device, a search by id 41 stops at the
// standard entry, while a search by that device's own UID passes it and still yields 41.
#define KL_AUDIO_DEVICE_LOOKUP(ResultType, Name, KeyType, keyField, resultField) \
    ResultType AudioDevice::Name(KeyType key) const                              \
    {                                                                            \
        if (m_devices)                                                           \
        {                                                                        \
            for (const auto& entry : *m_devices)                                 \
            {                                                                    \
                if (entry.keyField == key)                                       \
                {                                                                \
                    return entry.resultField;                                    \
                }                                                                \
            }                                                                    \
        }                                                                        \
        return ResultType();                                                     \
    }

KL_AUDIO_DEVICE_LOOKUP(std::wstring, AudioDeviceNameForAudioDeviceID, std::uint32_t, audioDeviceID,
                       deviceName)
KL_AUDIO_DEVICE_LOOKUP(std::string, AudioDeviceUUIDForAudioDeviceID, std::uint32_t, audioDeviceID,
                       deviceUUID)
KL_AUDIO_DEVICE_LOOKUP(std::uint32_t, AudioDeviceIDForAudioDeviceName, const std::wstring&,
                       deviceName, audioDeviceID)
KL_AUDIO_DEVICE_LOOKUP(std::string, AudioDeviceUUIDForAudioDeviceName, const std::wstring&,
                       deviceName, deviceUUID)
KL_AUDIO_DEVICE_LOOKUP(std::wstring, AudioDeviceNameForAudioDeviceUUID, const std::string&,
                       deviceUUID, deviceName)
KL_AUDIO_DEVICE_LOOKUP(std::uint32_t, AudioDeviceIDForAudioDeviceUUID, const std::string&,
                       deviceUUID, audioDeviceID)

#undef KL_AUDIO_DEVICE_LOOKUP

void AudioDevice::RegisterDeviceVolumeListener()
{
    // Registering means setting the flags that OnHardwareChange filters by and reading the current
    // values; the actual hardware listener was installed once in Initialise.
    const std::uint32_t id = GetSelectedDeviceID();
    if (id == 0)
    {
        return;
    }
    RegisterDeviceVolumeMuteListener(id);
    float volume = 0;
    // The overall control wins when there is one, and the channels are then left untracked.
    // Otherwise the channels are read one by one: 0.4 and 0.7 end as a volume of 0.7.
    if (m_hardware.HasVolume(id, m_scope, kMasterElement))
    {
        m_volumeListened[kMasterElement] = true;
        m_hardware.GetVolume(id, m_scope, kMasterElement, volume);
        SetVolumeQuietly(volume);
    }
    else
    {
        for (const auto element : {kChannelOneElement, kChannelTwoElement})
        {
            if (m_hardware.HasVolume(id, m_scope, element))
            {
                m_volumeListened[element] = true;
                // Cleared so that the reading of channel one cannot carry over to channel two.
                volume = 0;
                m_hardware.GetVolume(id, m_scope, element, volume);
                SetChannelQuietly(element, volume);
            }
        }
    }
    // Set even when the device has no volume control, because its mute may still be tracked.
    m_listenedDeviceID = id;
}

void AudioDevice::UnregisterDeviceVolumeListener()
{
    // Nothing is tracked, so a repeated call, or one from the destructor, has nothing to clear.
    if (m_listenedDeviceID == 0)
    {
        return;
    }
    UnregisterDeviceVolumeMuteListener(m_listenedDeviceID);
    for (auto& listened : m_volumeListened)
    {
        listened = false;
    }
    m_listenedDeviceID = 0;
}

void AudioDevice::RegisterDeviceVolumeMuteListener(std::uint32_t deviceId)
{
    if (m_muteListenerRegistered || m_scope == Scope::Input ||
        !m_hardware.HasMute(deviceId, m_scope))
    {
        return;
    }
    bool mute = false;
    m_hardware.GetMute(deviceId, m_scope, mute);
    m_muteListenerRegistered = true;
    m_selectedDeviceVolumeMute = mute;
    Notify("selectedDeviceVolumeMute");
}

void AudioDevice::UnregisterDeviceVolumeMuteListener(std::uint32_t)
{
    // Not asked of the device: one that was unplugged has no mute any more,
    // yet the next device's mute must be read.
    m_muteListenerRegistered = false;
}

void AudioDevice::SetVolumeForDevice(std::uint32_t deviceId, float volume)
{
    // The selection resolves to no device; the model keeps the new volume and nothing is written.
    if (deviceId == 0)
    {
        return;
    }
    // Off while writing, so that the write does not come back as a change.
    UnregisterDeviceVolumeListener();
    // Uses the same choice as the registration, overall control before channels, so the elements
    // written are the ones tracked.
    if (m_hardware.HasVolume(deviceId, m_scope, kMasterElement))
    {
        m_hardware.SetVolume(deviceId, m_scope, kMasterElement, volume);
    }
    else
    {
        for (const auto element : {kChannelOneElement, kChannelTwoElement})
        {
            if (m_hardware.HasVolume(deviceId, m_scope, element))
            {
                m_hardware.SetVolume(deviceId, m_scope, element, volume);
            }
        }
    }
    // Registering again also reads the volume back, so the model ends on what the hardware
    // accepted: if a device turns 0.53 into 0.5, the field becomes 0.5 and observers are told a
    // second time.
    RegisterDeviceVolumeListener();
}

void AudioDevice::SetVolumeMuteForDevice(std::uint32_t deviceId, bool mute)
{
    if (m_scope == Scope::Output && m_hardware.HasMute(deviceId, m_scope))
    {
        m_hardware.SetMute(deviceId, m_scope, mute);
    }
}

// Quiet toward the hardware, not toward observers: the value is stored and announced but not
// written to the device. Values that came from the hardware take this path so they are not sent
// back.
void AudioDevice::SetVolumeQuietly(float volume)
{
    m_selectedDeviceVolume = volume;
    Notify("selectedDeviceVolume");
}

void AudioDevice::SetChannelQuietly(std::uint32_t element, float volume)
{
    (element == kChannelOneElement ? m_selectedDeviceChannelOne : m_selectedDeviceChannelTwo) =
        volume;
    Notify(element == kChannelOneElement ? "selectedDeviceChannelOne" : "selectedDeviceChannelTwo");
    // The overall volume is the louder channel: with 0.4 and 0.7, a drop of the second to 0.2
    // brings it from 0.7 to 0.4.
    SetVolumeQuietly(std::max(m_selectedDeviceChannelOne, m_selectedDeviceChannelTwo));
}

// Runs for changes of any device in either direction, so each case first filters by what this
// object tracks.
void AudioDevice::OnHardwareChange(klplatform::AudioHardware::Change change, std::uint32_t deviceId,
                                   klplatform::AudioDirection direction, std::uint32_t element)
{
    using Change = klplatform::AudioHardware::Change;
    std::weak_ptr<AudioDevice> weak = weak_from_this();
    switch (change)
    {
        case Change::DeviceList:
            if (m_listenToDevices)
            {
                // Reloading replaces the list and may change the selection, so it is left to the
                // poster's thread. The object can be gone by the time the work runs, hence the
                // weak pointer.
                m_poster(
                    [weak]
                    {
                        if (auto self = weak.lock())
                        {
                            self->ReloadDevices();
                        }
                    });
            }
            break;
        case Change::DefaultDevice:
            if (m_listenToDevices && direction == m_scope)
            {
                m_poster(
                    [weak]
                    {
                        if (auto self = weak.lock())
                        {
                            self->UpdateStandardDevice();
                        }
                    });
            }
            break;
        case Change::Volume:
            // The range check must stand before the array access, as the element number comes from
            // the hardware. Channel changes are ignored while the overall control is tracked,
            // because their flags are false.
            if (deviceId == m_listenedDeviceID && direction == m_scope && element < 3 &&
                m_volumeListened[element])
            {
                float volume = 0;
                // The event tells only what changed, so the value is read from the device.
                m_hardware.GetVolume(deviceId, m_scope, element, volume);
                if (element == kMasterElement)
                {
                    SetVolumeQuietly(volume);
                }
                else
                {
                    SetChannelQuietly(element, volume);
                }
            }
            break;
        case Change::Mute:
            // The flag stays false for input devices and for devices without a mute, so their mute
            // changes end here.
            if (deviceId == m_listenedDeviceID && direction == m_scope && m_muteListenerRegistered)
            {
                bool mute = false;
                m_hardware.GetMute(deviceId, m_scope, mute);
                m_selectedDeviceVolumeMute = mute;
                Notify("selectedDeviceVolumeMute");
            }
            break;
    }
}

std::uint64_t AudioDevice::AddObserver(Observer observer)
{
    const std::lock_guard<std::mutex> lock(m_observerMutex);
    // Tokens start at 1 and count up, so 0 is never handed out and a removed token is not given to
    // a later observer.
    const auto token = m_nextObserver++;
    m_observers[token] = std::make_shared<Observer>(std::move(observer));
    return token;
}

void AudioDevice::RemoveObserver(std::uint64_t token)
{
    const std::lock_guard<std::mutex> lock(m_observerMutex);
    // An unknown token removes nothing. A Notify already under way works on its own copy of the
    // map and may still call the removed observer.
    m_observers.erase(token);
}

void AudioDevice::Notify(const std::string& property)
{
    // Changes come from the main thread, the hardware's and the level
    // posters'; the observers run outside the lock.
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
    {
        const std::lock_guard<std::mutex> lock(m_observerMutex);
        // The copy shares the callables, so one that is removed meanwhile stays valid until the
        // loop ends. Calling under the lock would deadlock as soon as an observer added or removed
        // an observer, or set a property that notifies again.
        observers = m_observers;
    }
    for (const auto& [token, observer] : observers)
    {
        (*observer)(property);
    }
}

}  // namespace klmultimedia

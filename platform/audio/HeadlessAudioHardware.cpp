/*
 * Simulates a machine's sound devices in memory: a list of entries with their volume and mute
 * controls, plus one default id per direction. The reads answer from that state under the mutex.
 * The calls that change devices, defaults or controls follow one pattern: alter the state in an
 * inner block, leave the block to release the mutex, then call Report. That order matters, because
 * a listener may read the hardware from within its call and would otherwise block on the same
 * mutex.
 */
#include "platform/audio/HeadlessAudioHardware.h"

#include <algorithm>

namespace klplatform
{

namespace
{

// A device belongs to a direction only with at least one stream there: one with 1 input and 0
// output streams has no output controls, whatever its entry holds.
bool HasStreams(const AudioDeviceInfo& device, AudioDirection direction)
{
    return (direction == AudioDirection::Input ? device.inputStreams : device.outputStreams) > 0;
}

}  // namespace

HeadlessAudioHardware::HeadlessAudioHardware()
{
    // No listener can be registered yet, so the report made by Restore reaches nobody here.
    Restore();
}

HeadlessAudioHardware& HeadlessAudioHardware::Standin()
{
    // Never destroyed, as the machine's hardware outlives the process's
    // objects: a device model that a static owner releases at exit still
    // removes its listener from it.
    static HeadlessAudioHardware* const hardware = new HeadlessAudioHardware();
    return *hardware;
}

void HeadlessAudioHardware::Restore()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.clear();
        // The empty last field means that the microphone has no mute control at all.
        m_devices.push_back(
            {{kMicrophoneId, kMicrophoneUid, "Stand-in microphone", false, 1, 0}, {{0, 1.0F}}, {}});
        // Here the last field is false rather than empty: the speaker has a mute control, and it
        // is off.
        m_devices.push_back(
            {{kSpeakerId, kSpeakerUid, "Stand-in speaker", false, 0, 1}, {{0, 1.0F}}, false});
        m_defaultInput = kMicrophoneId;
        m_defaultOutput = kSpeakerId;
        m_listUnreadable = false;
    }
    // One report covers the whole reset; id 0 stands for no particular device.
    Report(Change::DeviceList, 0, AudioDirection::Output, 0);
}

void HeadlessAudioHardware::PlugIn(const AudioDeviceInfo& device,
                                   std::vector<std::uint32_t> volumeElements, bool mute)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry entry{device, {}, {}};
        for (const auto element : volumeElements)
        {
            // Each listed element starts at full volume. An element named twice makes one control,
            // since the map is keyed by element.
            entry.volumes[element] = 1.0F;
        }
        if (mute)
        {
            // Assigning a value is what creates the control; it starts unmuted.
            entry.mute = false;
        }
        // A device with a known id is replaced in its place, so the list order holds, while its
        // earlier volumes and mute are lost with the old entry.
        auto same = std::find_if(m_devices.begin(), m_devices.end(),
                                 [&](const Entry& e) { return e.info.id == device.id; });
        if (same != m_devices.end())
        {
            *same = std::move(entry);
        }
        else
        {
            m_devices.push_back(std::move(entry));
        }
    }
    Report(Change::DeviceList, 0, AudioDirection::Output, 0);
}

// An unknown id removes nothing but is still reported. The default ids are not touched; moving
// them takes a call to SetDefaultDevice.
void HeadlessAudioHardware::Unplug(std::uint32_t deviceId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                       [&](const Entry& e) { return e.info.id == deviceId; }),
                        m_devices.end());
    }
    Report(Change::DeviceList, 0, AudioDirection::Output, 0);
}

// The id is stored without being looked up in the list; 0 leaves the direction without a default.
void HeadlessAudioHardware::SetDefaultDevice(AudioDirection direction, std::uint32_t deviceId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        (direction == AudioDirection::Input ? m_defaultInput : m_defaultOutput) = deviceId;
    }
    Report(Change::DefaultDevice, deviceId, direction, 0);
}

void HeadlessAudioHardware::SetListUnreadable(bool unreadable)
{
    // Only DeviceIds heeds this flag, and through it DeviceForUid, which then gives 0. Reads by id
    // still work, and no change is reported.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listUnreadable = unreadable;
}

std::optional<std::vector<std::uint32_t>> HeadlessAudioHardware::DeviceIds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listUnreadable)
    {
        return std::nullopt;
    }
    std::vector<std::uint32_t> ids;
    for (const auto& entry : m_devices)
    {
        ids.push_back(entry.info.id);
    }
    return ids;
}

std::optional<AudioDeviceInfo> HeadlessAudioHardware::Device(std::uint32_t deviceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_devices)
    {
        if (entry.info.id == deviceId)
        {
            return entry.info;
        }
    }
    return std::nullopt;
}

std::uint32_t HeadlessAudioHardware::DefaultDevice(AudioDirection direction) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return direction == AudioDirection::Input ? m_defaultInput : m_defaultOutput;
}

// The caller holds m_mutex and uses the pointer only while holding it, because plugging and
// unplugging can move or erase the entries.
const HeadlessAudioHardware::Entry* HeadlessAudioHardware::Find(std::uint32_t deviceId,
                                                                AudioDirection direction) const
{
    for (const auto& entry : m_devices)
    {
        if (entry.info.id == deviceId && HasStreams(entry.info, direction))
        {
            return &entry;
        }
    }
    return nullptr;
}

bool HeadlessAudioHardware::GetVolume(std::uint32_t deviceId, AudioDirection direction,
                                      std::uint32_t element, float& volume) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Entry* entry = Find(deviceId, direction);
    // The element is checked first because at() would throw for one that the device lacks.
    if (!entry || entry->volumes.count(element) == 0)
    {
        return false;
    }
    volume = entry->volumes.at(element);
    return true;
}

bool HeadlessAudioHardware::SetVolume(std::uint32_t deviceId, AudioDirection direction,
                                      std::uint32_t element, float volume)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Find is const for the sake of the getters. Casting that away is allowed here, as this
        // method is not const and so works on a modifiable object.
        auto* entry = const_cast<Entry*>(Find(deviceId, direction));
        if (!entry || entry->volumes.count(element) == 0)
        {
            return false;
        }
        // Out-of-range volumes are accepted and limited: 1.4 is stored as 1.0, and the call still
        // succeeds.
        entry->volumes[element] = std::clamp(volume, 0.0F, 1.0F);
    }
    // Reported even when the stored volume is the same as before; a refused call returns earlier
    // and reports nothing.
    Report(Change::Volume, deviceId, direction, element);
    return true;
}

bool HeadlessAudioHardware::GetMute(std::uint32_t deviceId, AudioDirection direction,
                                    bool& mute) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Entry* entry = Find(deviceId, direction);
    // This tests whether the control exists, not whether it is on: an optional holding false
    // passes.
    if (!entry || !entry->mute)
    {
        return false;
    }
    mute = *entry->mute;
    return true;
}

bool HeadlessAudioHardware::SetMute(std::uint32_t deviceId, AudioDirection direction, bool mute)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto* entry = const_cast<Entry*>(Find(deviceId, direction));
        if (!entry || !entry->mute)
        {
            return false;
        }
        entry->mute = mute;
    }
    // Mute has no elements, so the element is reported as 0.
    Report(Change::Mute, deviceId, direction, 0);
    return true;
}

}  // namespace klplatform

/*
 * Builds lookups and yes-or-no questions on the virtual reads that a concrete hardware supplies,
 * and hands each reported change to the registered listeners in turn.
 */
#include "platform/audio/AudioHardware.h"

#include <utility>

namespace klplatform
{

std::uint32_t AudioHardware::DeviceForUid(const std::string& uid) const
{
    const auto ids = DeviceIds();
    if (!ids)
    {
        return 0;
    }
    for (const auto id : *ids)
    {
        // The list and the device are two separate reads, so a listed id may have no device any
        // more; such an id is passed over.
        const auto device = Device(id);
        if (device && device->uid == uid)
        {
            return id;
        }
    }
    return 0;
}

bool AudioHardware::HasVolume(std::uint32_t deviceId, AudioDirection direction,
                              std::uint32_t element) const
{
    // The value read is dropped; only the success of the read counts.
    float volume = 0;
    return GetVolume(deviceId, direction, element, volume);
}

bool AudioHardware::HasMute(std::uint32_t deviceId, AudioDirection direction) const
{
    bool mute = false;
    return GetMute(deviceId, direction, mute);
}

std::uint64_t AudioHardware::AddListener(Listener listener)
{
    return m_listeners.Add(std::move(listener));
}

void AudioHardware::RemoveListener(std::uint64_t token)
{
    m_listeners.Remove(token);
}

void AudioHardware::Report(Change change, std::uint32_t deviceId, AudioDirection direction,
                           std::uint32_t element) const
{
    // The loop runs over a snapshot and calls on the reporting thread, so a slow listener delays
    // the change's caller.
    for (const auto& listener : m_listeners.Snapshot())
    {
        (*listener)(change, deviceId, direction, element);
    }
}

}  // namespace klplatform

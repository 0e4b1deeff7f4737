#include "media/audio/devices/AudioDeviceIdentifier.h"

namespace klmultimedia
{

AudioDeviceIdentifier::AudioDeviceIdentifier(std::string uid)
    : m_uid(std::make_shared<const std::string>(std::move(uid)))
{
}

const std::string& AudioDeviceIdentifier::Text() const
{
    static const std::string kNoText;
    return m_uid ? *m_uid : kNoText;
}

bool AudioDeviceIdentifier::operator==(const AudioDeviceIdentifier& other) const
{
    if (m_uid && other.m_uid)
    {
        return *m_uid == *other.m_uid;
    }
    return !m_uid && !other.m_uid;
}

const AudioDeviceIdentifier& AudioDeviceIdentifier::DefaultInputDevice()
{
    static const AudioDeviceIdentifier identifier("DefaultInputDevice");
    return identifier;
}

const AudioDeviceIdentifier& AudioDeviceIdentifier::DefaultOutputDevice()
{
    static const AudioDeviceIdentifier identifier("DefaultOutputDevice");
    return identifier;
}

const AudioDeviceIdentifier& AudioDeviceIdentifier::UnknownDevice()
{
    static const AudioDeviceIdentifier identifier("UnknownDevice");
    return identifier;
}

const AudioDeviceIdentifier& AudioDeviceIdentifier::InvalidDevice()
{
    static const AudioDeviceIdentifier identifier("InvalidDevice");
    return identifier;
}

}  // namespace klmultimedia

#pragma once

#include <memory>
#include <string>

namespace klmultimedia
{

// A device's unique identifier text, or none. Copies share one text; two
// identifiers are equal when both hold equal texts (exact, case-sensitive) or
// both hold none.
class AudioDeviceIdentifier
{
public:
    AudioDeviceIdentifier() = default;
    explicit AudioDeviceIdentifier(std::string uid);

    bool IsNull() const { return !m_uid; }
    // The text; empty for a null identifier.
    const std::string& Text() const;

    bool operator==(const AudioDeviceIdentifier& other) const;
    bool operator!=(const AudioDeviceIdentifier& other) const { return !(*this == other); }

    // Markers, never the UID of a real device.
    static const AudioDeviceIdentifier& DefaultInputDevice();
    static const AudioDeviceIdentifier& DefaultOutputDevice();
    static const AudioDeviceIdentifier& UnknownDevice();
    static const AudioDeviceIdentifier& InvalidDevice();

private:
    std::shared_ptr<const std::string> m_uid;
};

}  // namespace klmultimedia

#pragma once

#include <cstdint>
#include <vector>

namespace klmultimedia
{

// The user's Speex settings, with the registered defaults when there are no
// user settings in the process (the "MultiMedia\AudioSpx..." keys).
struct SpeexEncoderSettings
{
    std::int32_t bitrate = 2048;  // bytes per second
    std::int32_t vbr = 1;
    std::int32_t complexity = 4;
    std::int32_t quality = 5;  // the VBR quality when VBR is on
    std::int32_t vad = 1;
    std::int32_t dtx = 1;
    std::int32_t framesPerPacket = 4;

    // Reads the process-wide user settings; callable from any thread.
    static SpeexEncoderSettings FromUserSettings();

    // One encoder control request with its value (float for the VBR
    // quality, an integer otherwise).
    struct Control
    {
        int request;
        std::int32_t value;
        float floatValue;
        bool isFloat;
    };
    // The requests that configure an encoder, in the order they are applied.
    std::vector<Control> EncoderControls() const;
};

}  // namespace klmultimedia

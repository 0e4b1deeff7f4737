#pragma once

#include <cstdint>

#include "media/voip/AudioStreamDescription.h"

namespace klmultimedia
{

// The PCM format of an audio stream: what the codecs report, the audio
// pipelines convert between and the audio output plays. `tag` groups formats
// beyond their sample layout: 1 by default, 2 for the output of received
// remote audio; as a device format it is the device group (0: a format that
// cannot be played). A plain value, safe to copy between threads.
struct AudioFormat
{
    std::uint32_t sampleRate = 0;  // Hz
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channels = 0;
    std::int32_t tag = 1;

    AudioFormat() = default;
    AudioFormat(std::uint32_t rate, std::uint32_t bits, std::uint32_t channelCount,
                std::int32_t formatTag = 1)
        : sampleRate(rate), bitsPerSample(bits), channels(channelCount), tag(formatTag)
    {
    }

    bool operator==(const AudioFormat& other) const
    {
        return sampleRate == other.sampleRate && bitsPerSample == other.bitsPerSample &&
               channels == other.channels && tag == other.tag;
    }
    bool operator!=(const AudioFormat& other) const { return !(*this == other); }
    // The key order of maps of formats: tag first, then rate, channels, bits.
    bool operator<(const AudioFormat& other) const;

    // Signed, packed, non-interleaved linear PCM with one frame per packet.
    AudioStreamDescription ToStreamDescription() const;
};

// The format of an audio device: the tag is the device group.
using AudioDeviceFormat = AudioFormat;

}  // namespace klmultimedia

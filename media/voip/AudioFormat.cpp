/*
 * Orders audio formats as keys and turns a format into the record that describes its PCM to an
 * output.
 */
#include "media/voip/AudioFormat.h"

#include <tuple>

namespace klmultimedia
{

bool AudioFormat::operator<(const AudioFormat& other) const
{
    // Compares the same four fields as operator==, so two keys are equivalent exactly when the
    // formats are equal. Tag 1 at 48000 Hz sorts before tag 2 at 8000 Hz.
    return std::tie(tag, sampleRate, channels, bitsPerSample) <
           std::tie(other.tag, other.sampleRate, other.channels, other.bitsPerSample);
}

AudioStreamDescription AudioFormat::ToStreamDescription() const
{
    AudioStreamDescription description;
    description.sampleRate = sampleRate;
    description.encoding = AudioStreamDescription::SampleEncodingLinearPCM;
    description.flags = AudioStreamDescription::SampleFlagSignedInteger |
                        AudioStreamDescription::SampleFlagPacked |
                        AudioStreamDescription::SampleFlagNonInterleaved;
    description.bytesPerFrame = channels * (bitsPerSample / 8);
    // A packet is one frame, so both sizes must agree.
    description.bytesPerPacket = description.bytesPerFrame;
    description.framesPerPacket = 1;
    description.channelsPerFrame = channels;
    description.bitsPerChannel = bitsPerSample;
    description.reserved = 0;
    return description;
}

}  // namespace klmultimedia

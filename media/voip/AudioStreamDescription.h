#pragma once

#include <cstdint>

namespace klmultimedia
{

// How an audio output is told the layout of the PCM it plays: one record per
// stream, filled from an AudioFormat (AudioFormat::ToStreamDescription). Only
// linear PCM is described; the flag values are those the output expects.
struct AudioStreamDescription
{
    enum SampleEncoding : std::uint32_t
    {
        SampleEncodingLinearPCM = 1
    };
    enum SampleFlags : std::uint32_t
    {
        SampleFlagSignedInteger = 4,
        SampleFlagPacked = 8,
        SampleFlagNonInterleaved = 32
    };

    double sampleRate = 0;
    std::uint32_t encoding = SampleEncodingLinearPCM;
    std::uint32_t flags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;
};

}  // namespace klmultimedia

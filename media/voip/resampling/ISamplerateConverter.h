#pragma once

#include <cstdint>

namespace klmultimedia
{

class ResamplingAudioBuffer;

// Moves the samples stored in one buffer into another at the other's rate.
class ISamplerateConverter
{
public:
    virtual ~ISamplerateConverter() = default;
    // Empties `input` and returns the number of samples written to `output`
    // (0 on failure).
    virtual std::uint32_t Convert(ResamplingAudioBuffer& input, ResamplingAudioBuffer& output) = 0;
};

}  // namespace klmultimedia

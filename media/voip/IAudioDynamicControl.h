#pragma once

#include <cstdint>

namespace klmultimedia
{

// A level control that works on the caller's 16-bit samples in place and
// follows an outside on/off signal (the side-chain). Not guarded: the owner
// serialises every call.
class IAudioDynamicControl
{
public:
    virtual ~IAudioDynamicControl() = default;

    // Processes `count` interleaved samples in place.
    virtual void Process(std::int16_t* samples, std::uint32_t count) = 0;
    // Stores the side-chain flag; the next Process acts on it.
    virtual void SetSidechain(bool active) = 0;
};

}  // namespace klmultimedia

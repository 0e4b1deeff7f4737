#pragma once

#include <cstdint>

namespace klmultimedia
{

// What the voice sender's capture is doing.
enum VoiceSenderActivityStatus : std::int32_t
{
    // No usable capture pipeline: at the start, after a failed build and
    // after Terminate.
    VoiceSenderActivityInactive = 1,
    // Built, not running.
    VoiceSenderActivityReady = 2,
    // Running, the sender's gate shut.
    VoiceSenderActivityCapturing = 3,
    // Running, the sender's gate open.
    VoiceSenderActivityTransmitting = 4,
};

}  // namespace klmultimedia

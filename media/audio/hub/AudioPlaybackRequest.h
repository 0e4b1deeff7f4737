#pragma once

#include <cstdint>

namespace klmultimedia
{

class IAudioPlaybackInstance;

// One pull of playback samples: the addressed instance fills
// byteSize × blockCount bytes of 16-bit samples at `samples` (a hub may set
// the byte size to what it wrote, at most the size it was given). The output
// queue asks for one block and passes the output level 9; the hub replaces
// the level with its own before its listeners see the request.
struct AudioPlaybackRequest
{
    IAudioPlaybackInstance* instance = nullptr;  // the instance addressed
    std::uint32_t reserved = 0;
    void* samples = nullptr;
    // When set, the instance drops what it buffered before it fills.
    std::uint8_t reset = 0;
    std::uint32_t byteSize = 0;
    std::uint32_t blockCount = 1;
    // With a block count of 0, 0 here marks a request that asks for nothing.
    std::uint32_t blockReserved = 0;
    std::int16_t outputLevel = 9;
};

}  // namespace klmultimedia

#pragma once

#include <cstdint>

namespace klmultimedia
{

class IAudioPlaybackHub;

// One pull of mixed playback samples: the hub fills the sample area and sets
// the byte size to what it wrote (at most the size it was given).
struct AudioPlaybackRequest
{
    IAudioPlaybackHub* instance = nullptr;  // the hub addressed
    void* samples = nullptr;
    std::uint32_t resetFlag = 0;
    std::uint32_t byteSize = 0;
    std::uint32_t blockCount = 1;
    std::uint32_t outputLevel = 9;
};

// What an output queue pulls its samples from: the audio data hub of the
// meeting audio code. Called on the queue's thread with the queue's lock held.
class IAudioPlaybackHub
{
public:
    virtual ~IAudioPlaybackHub() = default;
    virtual void GetAudioData(AudioPlaybackRequest& request) = 0;
};

}  // namespace klmultimedia

#pragma once

#include <cstdint>

namespace klmultimedia
{

// The settings from which a voice sender has its Opus encoder made
// (IAudioCodec::Create with the Opus codec type).
struct OpusInitData
{
    enum Application : std::int32_t
    {
        ApplicationAudio = 1,  // general audio
        ApplicationVoice = 2   // and any other value
    };

    std::int32_t frameSize = 0;   // samples per codec frame over all channels
    std::int32_t sampleRate = 0;  // Hz
    std::int32_t channels = 0;
    std::int32_t bitrate = 0;  // bits per second, the most the encoder may use
    std::int32_t framesPerPacket = 0;
    std::int32_t application = ApplicationVoice;
    bool inbandFec = false;  // in-band forward error correction, voice only
};

}  // namespace klmultimedia

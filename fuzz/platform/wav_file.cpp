// WAV files that a test or a setting names for the stand-in microphone. A
// file that reads gives whole frames of samples inside [-1, 1].
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/audio/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    std::string error;
    const auto audio = klplatform::ParseWav(data, size, &error);
    if (!audio)
    {
        Require(!error.empty());
        return 0;
    }
    Require(audio->channels > 0 && audio->sampleRate > 0);
    Require(audio->samples.size() % audio->channels == 0);
    // No sample can come from more bytes than were given.
    Require(audio->samples.size() <= size);
    for (const float sample : audio->samples)
    {
        Require(std::isfinite(sample) && sample >= -1.0F && sample <= 1.0F);
    }
    return 0;
}

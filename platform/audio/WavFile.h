#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// PCM audio of a WAV file: interleaved samples as floats in [-1, 1].
struct WavAudio
{
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;
};

// Reads RIFF WAVE bytes: integer PCM of 8, 16, 24 or 32 bits and 32-bit
// float, plain or in the extensible form. Anything else, a truncated chunk or
// a file without "fmt " before "data" is refused with the reason in `error`;
// the reader never reads past `size`. A data chunk longer than the bytes
// that follow is read as far as they go (as players do with a cut file).
std::optional<WavAudio> ParseWav(const std::uint8_t* data, std::size_t size,
                                 std::string* error = nullptr);
// The same for a file; files over 256 MB are refused.
std::optional<WavAudio> ReadWavFile(const std::string& path, std::string* error = nullptr);
// Writes 16-bit PCM (samples clipped to [-1, 1]); false with the reason.
bool WriteWavFile(const std::string& path, std::uint32_t sampleRate, std::uint16_t channels,
                  const std::vector<float>& samples, std::string* error = nullptr);

}  // namespace klplatform

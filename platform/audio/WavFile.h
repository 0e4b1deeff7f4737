#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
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

// A 16-bit PCM file written as its samples come: each Append reaches the
// file at once, so that another process reads the growing file (its header
// says "as long as it goes" until Close writes the real sizes). One thread.
class WavRecorder
{
public:
    WavRecorder() = default;
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;
    ~WavRecorder();

    // Starts the file anew; false with the reason.
    bool Open(const std::string& path, std::uint32_t sampleRate, std::uint16_t channels,
              std::string* error = nullptr);
    // Samples clipped to [-1, 1]; nothing when not open.
    void Append(const float* samples, std::size_t count);
    void Close();
    bool IsOpen() const { return m_out.is_open(); }

private:
    std::ofstream m_out;
    std::uint32_t m_sampleRate = 0;
    std::uint16_t m_channels = 0;
    std::uint64_t m_dataBytes = 0;
    // The last block's bytes, kept so that a block does not allocate.
    std::vector<std::uint8_t> m_block;
};

}  // namespace klplatform

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the codec tests share: test signals made with sox, Ogg streams for
// the reference tools (written and read with libogg) and a frequency check
// with numpy.
namespace kltest
{

using Packet = std::vector<std::uint8_t>;

// A sine tone of `seconds` at `rate` Hz as signed 16-bit mono samples, made
// by sox; nothing when sox failed.
std::optional<std::vector<std::int16_t>> MakeToneWithSox(const std::string& folder, int rate,
                                                         double seconds, int frequency);

// Signals computed here, for checks that need no reference: a sine at half
// scale and reproducible white noise at full scale.
std::vector<std::int16_t> Sine(std::size_t count, int rate, double frequency);
std::vector<std::int16_t> WhiteNoise(std::size_t count);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const void* bytes, std::size_t size);
std::vector<std::int16_t> ReadSamples(const std::string& path);
void WriteSamples(const std::string& path, const std::vector<std::int16_t>& samples);

struct OggPacket
{
    Packet bytes;
    std::int64_t granule = 0;
};
// One logical stream: the headers each on pages of their own (as the
// formats want), then the packets; the last ends the stream.
std::vector<std::uint8_t> WriteOggStream(const std::vector<Packet>& headers,
                                         const std::vector<OggPacket>& packets);
// Every packet of the first logical stream, headers included, in order.
std::vector<OggPacket> ReadOggStream(const std::vector<std::uint8_t>& file);

// The Opus identification and comment headers for a mono or stereo stream.
Packet OpusHeadPacket(int channels, int preSkip, int inputRate);
Packet CommentPacket(const char* magic, const std::string& vendor);
// The Speex header of a 16-kHz wideband mono stream with variable bit rate,
// from libspeex's own writer.
Packet SpeexHeaderPacket(int framesPerPacket);

struct ToneReport
{
    double frequency = 0;  // of the strongest component, Hz
    double levelDb = 0;    // RMS relative to full scale
    double snrDb = 0;      // its power (within 10 Hz) over the rest
};
// Analyses each channel of raw interleaved signed 16-bit samples at `rate`
// after skipping the first `skipSeconds` (the codecs' start); nothing when
// python3 with numpy failed.
std::optional<std::vector<ToneReport>> AnalyseTones(const std::string& rawPath, int rate,
                                                    int channels, double skipSeconds = 0.1);
// The same for mono samples.
std::optional<ToneReport> AnalyseTone(const std::string& rawPath, int rate,
                                      double skipSeconds = 0.1);

}  // namespace kltest

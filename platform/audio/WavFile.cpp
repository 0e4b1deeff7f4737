#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace klplatform
{

namespace
{

constexpr std::uint16_t kWavFormatPcm = 1;
constexpr std::uint16_t kWavFormatFloat = 3;
constexpr std::uint16_t kWavFormatExtensible = 0xFFFE;
constexpr std::size_t kWavMaxFileBytes = 256u << 20;

std::uint32_t WavLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t WavLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::optional<WavAudio> WavRefuse(std::string* error, const char* reason)
{
    if (error)
    {
        *error = reason;
    }
    return std::nullopt;
}

float WavSample(const std::uint8_t* p, std::uint16_t tag, std::uint16_t bits)
{
    if (tag == kWavFormatFloat)
    {
        float value = 0;
        const std::uint32_t raw = WavLe32(p);
        std::memcpy(&value, &raw, sizeof value);
        return std::isfinite(value) ? std::clamp(value, -1.0F, 1.0F) : 0.0F;
    }
    switch (bits)
    {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0F;
        case 16:
            return static_cast<std::int16_t>(WavLe16(p)) / 32768.0F;
        case 24:
        {
            // Sign-extend the three bytes through the top of a 32-bit value.
            const auto value = static_cast<std::int32_t>(
                std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
            return static_cast<float>(value / 2147483648.0);
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(WavLe32(p)) / 2147483648.0);
    }
}

}  // namespace

std::optional<WavAudio> ParseWav(const std::uint8_t* data, std::size_t size, std::string* error)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    {
        return WavRefuse(error, "not a RIFF WAVE file");
    }
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (size - at >= 8)
    {
        const std::uint8_t* chunk = data + at;
        const std::uint32_t length = WavLe32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (length < 16 || available < 16)
            {
                return WavRefuse(error, "format chunk too short");
            }
            tag = WavLe16(chunk + 8);
            channels = WavLe16(chunk + 10);
            rate = WavLe32(chunk + 12);
            bits = WavLe16(chunk + 22);
            if (tag == kWavFormatExtensible)
            {
                // The sub-format's first two bytes are the plain format tag.
                if (length < 40 || available < 40)
                {
                    return WavRefuse(error, "extensible format chunk too short");
                }
                tag = WavLe16(chunk + 8 + 24);
            }
            const bool pcm =
                tag == kWavFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floating = tag == kWavFormatFloat && bits == 32;
            if (!pcm && !floating)
            {
                return WavRefuse(error, "unsupported sample format");
            }
            if (channels == 0 || rate == 0)
            {
                return WavRefuse(error, "no channels or no sample rate");
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                return WavRefuse(error, "data before the format chunk");
            }
            const std::size_t bytes = std::min<std::size_t>(length, available);
            const std::size_t frameBytes = std::size_t(channels) * (bits / 8);
            const std::size_t frames = bytes / frameBytes;
            WavAudio audio;
            audio.sampleRate = rate;
            audio.channels = channels;
            audio.samples.reserve(frames * channels);
            const std::uint8_t* p = data + body;
            for (std::size_t i = 0; i < frames * channels; ++i, p += bits / 8)
            {
                audio.samples.push_back(WavSample(p, tag, bits));
            }
            return audio;
        }
        // Chunks are padded to an even length.
        const std::uint64_t next = std::uint64_t(body) + length + (length & 1u);
        if (next > size)
        {
            break;
        }
        at = static_cast<std::size_t>(next);
    }
    return WavRefuse(error, haveFormat ? "no data chunk" : "no format chunk");
}

std::optional<WavAudio> ReadWavFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return WavRefuse(error, "cannot open the file");
    }
    in.seekg(0, std::ios::end);
    const auto length = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (length > kWavMaxFileBytes)
    {
        return WavRefuse(error, "file too large");
    }
    in.seekg(0);
    std::vector<std::uint8_t> bytes(length);
    if (length > 0 &&
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length)))
    {
        return WavRefuse(error, "cannot read the file");
    }
    return ParseWav(bytes.data(), bytes.size(), error);
}

namespace
{

// The 44 bytes of a 16-bit PCM file's header for `dataBytes` of samples.
std::vector<std::uint8_t> WavPcm16Header(std::uint32_t sampleRate, std::uint16_t channels,
                                         std::uint32_t dataBytes)
{
    std::vector<std::uint8_t> bytes(44);
    auto put32 = [&](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    auto put16 = [&](std::size_t at, std::uint16_t v)
    {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(&bytes[0], "RIFF", 4);
    put32(4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : 36 + dataBytes);
    std::memcpy(&bytes[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, kWavFormatPcm);
    put16(22, channels);
    put32(24, sampleRate);
    put32(28, sampleRate * channels * 2);
    put16(32, static_cast<std::uint16_t>(channels * 2));
    put16(34, 16);
    std::memcpy(&bytes[36], "data", 4);
    put32(40, dataBytes);
    return bytes;
}

void AppendPcm16(std::vector<std::uint8_t>& bytes, const float* samples, std::size_t count)
{
    for (std::size_t index = 0; index < count; ++index)
    {
        const auto value = static_cast<std::int16_t>(
            std::lround(std::clamp(samples[index], -1.0F, 1.0F) * 32767.0F));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
}

bool WavWriteFailed(std::string* error)
{
    if (error)
    {
        *error = "cannot write the file";
    }
    return false;
}

}  // namespace

bool WriteWavFile(const std::string& path, std::uint32_t sampleRate, std::uint16_t channels,
                  const std::vector<float>& samples, std::string* error)
{
    std::vector<std::uint8_t> bytes =
        WavPcm16Header(sampleRate, channels, static_cast<std::uint32_t>(samples.size() * 2));
    AppendPcm16(bytes, samples.data(), samples.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The write may only have filled the stream's buffer: the bytes reached
    // the file when the close flushed them without an error.
    out.close();
    return out ? true : WavWriteFailed(error);
}

WavRecorder::~WavRecorder()
{
    Close();
}

bool WavRecorder::Open(const std::string& path, std::uint32_t sampleRate, std::uint16_t channels,
                       std::string* error)
{
    Close();
    m_out.open(path, std::ios::binary | std::ios::trunc);
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_dataBytes = 0;
    // Sizes of "as long as it goes" until the close writes the real ones,
    // so that a reader of the growing file takes every sample there is.
    const auto header = WavPcm16Header(sampleRate, channels, 0xFFFFFFFFu);
    m_out.write(reinterpret_cast<const char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
    m_out.flush();
    if (!m_out)
    {
        m_out.close();
        return WavWriteFailed(error);
    }
    return true;
}

void WavRecorder::Append(const float* samples, std::size_t count)
{
    if (!m_out.is_open())
    {
        return;
    }
    m_block.clear();
    AppendPcm16(m_block, samples, count);
    m_out.write(reinterpret_cast<const char*>(m_block.data()),
                static_cast<std::streamsize>(m_block.size()));
    m_out.flush();
    m_dataBytes += m_block.size();
}

void WavRecorder::Close()
{
    if (!m_out.is_open())
    {
        return;
    }
    const auto header = WavPcm16Header(
        m_sampleRate, m_channels,
        static_cast<std::uint32_t>(std::min<std::uint64_t>(m_dataBytes, 0xFFFFFFFFu)));
    m_out.seekp(0);
    m_out.write(reinterpret_cast<const char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
    m_out.close();
}

}  // namespace klplatform

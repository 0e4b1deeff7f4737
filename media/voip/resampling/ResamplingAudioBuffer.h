#pragma once

#include <cstdint>
#include <memory>

#include "media/pipeline/stages/PCMSampleRing.h"
#include "media/voip/resampling/CSamplerateConverterSpeex.h"

namespace klmultimedia
{

// A quarter of a second of interleaved 16-bit samples at one rate and
// channel count, with the time of its newest sample. A write that does not
// fit drops the oldest samples; a block larger than the whole ring is not
// written. ConvertFrom fills it from a buffer of another rate.
//
// No lock: the stages that share a buffer serialise their calls.
class ResamplingAudioBuffer
{
public:
    ResamplingAudioBuffer(std::uint32_t channels, std::uint32_t sampleRate);

    std::uint32_t GetAvailable() const { return m_ring.Buffered(); }
    std::uint32_t GetCapacity() const { return m_ring.Capacity(); }
    std::uint32_t GetSampleRate() const { return m_sampleRate; }
    std::uint32_t GetChannels() const { return m_channels; }

    // Copies out at most `count` samples; returns how many.
    std::uint32_t Read(std::int16_t* destination, std::uint32_t count);
    void Write(const std::int16_t* samples, std::uint32_t count);
    // Write, then `milliseconds` is the time of the newest sample.
    void WriteTimed(const std::int16_t* samples, std::uint32_t count, std::int64_t milliseconds);
    // The time of the sample `samplesBack` before the newest, in whole
    // milliseconds; the newest's time for a buffer of under 1000 samples a
    // second, where a millisecond holds no whole sample.
    std::int64_t GetTimestampBefore(std::uint32_t samplesBack) const;

    // Empties `input` into this buffer at this buffer's rate; the samples
    // written (0 on failure).
    std::uint32_t ConvertFrom(ResamplingAudioBuffer& input);

private:
    MultimediaPipeline::PCMSampleRing m_ring;
    CSamplerateConverterSpeex m_converter;
    std::uint32_t m_sampleRate;
    std::uint32_t m_channels;
    std::int64_t m_newestTimeStamp = 0;
};

}  // namespace klmultimedia

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/voip/resampling/ISamplerateConverter.h"

struct SpeexResamplerState_;

namespace klmultimedia
{

// Converts into buffers of one output rate and channel count with the speex
// resampler (quality 5) when the input's rate differs, and copies otherwise.
// The resampler is made on the first conversion between different rates and
// re-targeted when the input rate changes. No lock: the owner serialises the
// calls.
class CSamplerateConverterSpeex : public ISamplerateConverter
{
public:
    CSamplerateConverterSpeex(std::uint32_t outputSampleRate, std::uint32_t channels);
    ~CSamplerateConverterSpeex() override;
    CSamplerateConverterSpeex(const CSamplerateConverterSpeex&) = delete;
    CSamplerateConverterSpeex& operator=(const CSamplerateConverterSpeex&) = delete;

    // A block larger than the output's ring is dropped: logged on the
    // copying path, silently (by the ring) on the resampling path.
    std::uint32_t Convert(ResamplingAudioBuffer& input, ResamplingAudioBuffer& output) override;

private:
    struct ResamplerDeleter
    {
        void operator()(SpeexResamplerState_* state) const;
    };

    // False (logged) when no resampler for the pair could be made or set.
    bool PrepareResampler(std::uint32_t inputRate);
    std::uint32_t Resample(std::uint32_t sampleCount, std::uint32_t inputRate,
                           ResamplingAudioBuffer& output);

    std::uint32_t m_channels;
    std::uint32_t m_outputSampleRate;
    std::unique_ptr<SpeexResamplerState_, ResamplerDeleter> m_resampler;
    // Grown to the largest block seen, never shrunk: a steady stream of
    // blocks allocates nothing.
    std::vector<std::int16_t> m_input;
    std::vector<std::int16_t> m_output;
};

}  // namespace klmultimedia

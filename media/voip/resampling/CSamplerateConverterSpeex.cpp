/*
 * Drains one sample buffer into another, choosing on each call between a plain copy and the speex
 * resampler. Convert pulls everything stored into a scratch array, then either writes it straight
 * on or lets PrepareResampler match the resampler to the input rate before Resample runs it. The
 * resampler is kept between calls and carries its filter history from block to block, so the
 * blocks of a stream have to come in order.
 */
#include "media/voip/resampling/CSamplerateConverterSpeex.h"

#include <algorithm>

#include <speex/speex_resampler.h>

#include "core/logging/Logging.h"
#include "media/voip/resampling/ResamplingAudioBuffer.h"

namespace klmultimedia
{

namespace
{
constexpr int kResamplerQuality = 5;
// Samples each temporary array holds before the first conversion: half a
// second of 48-kHz stereo.
constexpr std::size_t kInitialTemporarySamples = 12000;
}  // namespace

// The state comes from speex's own allocation, so it has to go back through speex and not through
// delete. unique_ptr calls this only for a non-null state.
void CSamplerateConverterSpeex::ResamplerDeleter::operator()(SpeexResamplerState* state) const
{
    speex_resampler_destroy(state);
}

CSamplerateConverterSpeex::CSamplerateConverterSpeex(std::uint32_t outputSampleRate,
                                                     std::uint32_t channels)
    : m_channels(channels),
      m_outputSampleRate(outputSampleRate),
      m_input(kInitialTemporarySamples),
      m_output(kInitialTemporarySamples)
{
}

CSamplerateConverterSpeex::~CSamplerateConverterSpeex() = default;

std::uint32_t CSamplerateConverterSpeex::Convert(ResamplingAudioBuffer& input,
                                                 ResamplingAudioBuffer& output)
{
    const std::uint32_t stored = input.GetAvailable();
    if (stored > m_input.size())
    {
        m_input.resize(stored);
        m_output.resize(stored);
    }
    // The input is emptied before anything can fail, so a block that fails below is lost and not
    // retried on the next call.
    const std::uint32_t read = input.Read(m_input.data(), stored);
    if (input.GetSampleRate() != m_outputSampleRate)
    {
        if (!PrepareResampler(input.GetSampleRate()))
        {
            return 0;
        }
        return Resample(read, input.GetSampleRate(), output);
    }
    // Checked here because nothing reports back from Write; a block of exactly the capacity still
    // passes.
    if (read > output.GetCapacity())
    {
        klhelper::Log(L"RA: Resampling failed because buffer to small", klhelper::LogLevelError);
        return 0;
    }
    output.Write(m_input.data(), read);
    return stored;
}

bool CSamplerateConverterSpeex::PrepareResampler(std::uint32_t inputRate)
{
    if (!m_resampler)
    {
        int error = RESAMPLER_ERR_SUCCESS;
        m_resampler.reset(speex_resampler_init(m_channels, inputRate, m_outputSampleRate,
                                               kResamplerQuality, &error));
        if (error != RESAMPLER_ERR_SUCCESS)
        {
            klhelper::Log(klhelper::LogFormat(L"RA: Unable to init resampler %1%") % error,
                          klhelper::LogLevelError);
        }
        // After a failed init the pointer stays null, so the next conversion between different
        // rates tries again.
        return m_resampler != nullptr;
    }
    spx_uint32_t currentInput = 0;
    spx_uint32_t currentOutput = 0;
    // The rates are asked of the state itself, so no second copy has to be kept in step with it.
    speex_resampler_get_rate(m_resampler.get(), &currentInput, &currentOutput);
    if (currentInput != inputRate || currentOutput != m_outputSampleRate)
    {
        const int error =
            speex_resampler_set_rate(m_resampler.get(), inputRate, m_outputSampleRate);
        if (error != RESAMPLER_ERR_SUCCESS)
        {
            // The state keeps its former rates and goes on with them.
            klhelper::Log(
                klhelper::LogFormat(L"RA: Change sample rate of resampler failed with error %1%") %
                    error,
                klhelper::LogLevelError);
        }
    }
    return true;
}

std::uint32_t CSamplerateConverterSpeex::Resample(std::uint32_t sampleCount,
                                                  std::uint32_t inputRate,
                                                  ResamplingAudioBuffer& output)
{
    // Room for all the resampler makes of the block, so that no input is
    // left unconsumed when upsampling a full ring (a few frames more for
    // its rounding).
    const auto expected = static_cast<std::size_t>(
        static_cast<std::uint64_t>(sampleCount) * m_outputSampleRate / std::max(inputRate, 1u) +
        16u * m_channels);
    // For example, 4000 mono samples from 16 kHz to 48 kHz need 4000 * 48000 / 16000 + 16 = 12016
    // places, just over the initial 12000. The product is taken in 64 bits because a large block
    // times a high rate can pass 32 bits.
    if (expected > m_output.size())
    {
        m_output.resize(expected);
    }
    // Speex counts frames, one sample for each channel, while the buffers count single samples;
    // hence the division here and the multiplication after the call.
    spx_uint32_t inputFrames = sampleCount / m_channels;
    spx_uint32_t outputFrames = static_cast<spx_uint32_t>(m_output.size()) / m_channels;
    // Both counts are in-out: they go in as the frames offered and the room available, and come
    // back as the frames consumed and produced.
    speex_resampler_process_interleaved_int(m_resampler.get(), m_input.data(), &inputFrames,
                                            m_output.data(), &outputFrames);
    const std::uint32_t produced = outputFrames * m_channels;
    output.Write(m_output.data(), produced);
    return produced;
}

}  // namespace klmultimedia

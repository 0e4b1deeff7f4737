#pragma once

#include <cstdint>

#include "media/pipeline/units/Data.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

// The format of an audio frame: sample rate, frame duration and the samples
// per frame (per channel) that follow from them, and the channel count.
class DataTypeAudioFrame : public MultimediaPipeline::DataTypeStreamData
{
public:
    std::uint32_t GetSampleRate() const { return m_sampleRate; }
    double GetFrameDuration() const { return m_frameDuration; }
    std::uint32_t GetSamplesPerFrame() const { return m_samplesPerFrame; }
    std::uint32_t GetChannels() const { return m_channels; }

    // Each recomputes the samples per frame from rate and duration.
    void SetSampleRate(std::uint32_t rate);
    void SetFrameDuration(double milliseconds);
    // Sets both and derives the duration in whole milliseconds (integer
    // arithmetic, as the partners do: 100 samples at 48 kHz give 2 ms).
    void SetSamplesAndRate(std::uint32_t samples, std::uint32_t rate);
    void SetChannels(std::uint32_t channels) { m_channels = channels; }

private:
    void RecomputeSamplesPerFrame();

    std::uint32_t m_sampleRate = 0;
    double m_frameDuration = 0;
    std::uint32_t m_samplesPerFrame = 0;
    std::uint32_t m_channels = 1;
};

// The format of a PCM frame.
class DataTypeAudioFramePCM : public DataTypeAudioFrame
{
public:
    int GetTypeId() const override { return 3; }

    // The frames of `frameDuration` milliseconds of a device format (the
    // duration is set first, so the samples per frame follow from both).
    static DataTypeAudioFramePCM Create(const AudioDeviceFormat& format, double frameDuration);
    // The reverse, in the default device group.
    AudioDeviceFormat GetDeviceFormat() const;

    std::uint32_t GetBytesPerSample() const { return m_bytesPerSample; }
    void SetBytesPerSample(std::uint32_t bytes) { m_bytesPerSample = bytes; }
    std::uint8_t GetFirstFlag() const { return m_firstFlag; }
    std::uint8_t GetSecondFlag() const { return m_secondFlag; }
    void SetSecondFlag(std::uint8_t flag) { m_secondFlag = flag; }
    std::uint32_t GetFrameBytes() const
    {
        return m_bytesPerSample * GetSamplesPerFrame() * GetChannels();
    }

private:
    std::uint32_t m_bytesPerSample = 0;
    std::uint8_t m_firstFlag = 0;
    std::uint8_t m_secondFlag = 0;
};

// The format of an encoded frame.
class DataTypeAudioFrameEncoded : public DataTypeAudioFrame
{
public:
    int GetTypeId() const override { return 4; }
};

}  // namespace klmultimedia

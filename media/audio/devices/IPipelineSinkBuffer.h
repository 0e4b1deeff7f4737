#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/audio/devices/AudioDeviceIdentifier.h"

namespace MultimediaPipeline
{
class Clock;
}

namespace klmultimedia
{

// The buffer at the end of a playback pipeline: the playout sink pushes
// 16-bit samples into it, and the device's demand ticks the pipeline's clock.
// Which operations mean something depends on the buffer; the playout sink
// gives the meaning of the state, the control value and the underruns.
class IPipelineSinkBuffer
{
public:
    using ControlValueCallback = std::function<void(int value)>;

    virtual ~IPipelineSinkBuffer() = default;

    virtual bool Start(const AudioDeviceIdentifier& outputDevice,
                       const AudioDeviceIdentifier& inputDevice) = 0;
    virtual std::uint32_t GetBufferedSampleCount() = 0;
    virtual int GetState() = 0;
    virtual bool Push(const std::int16_t* samples, std::uint32_t count) = 0;
    // Before Start: from the first block the device plays, the clock is
    // ticked on the device's thread.
    virtual void SetClock(const std::shared_ptr<MultimediaPipeline::Clock>& clock) = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual void SetSenderActive(bool active) = 0;
    virtual void SetControlValue(int value) = 0;
    virtual std::uint32_t GetUnderrunCount() = 0;
    virtual bool CreateBuffer(std::uint32_t bytes) = 0;
    virtual void SetLogPrefix(const std::wstring& prefix) = 0;
    virtual void SetControlValueCallback(ControlValueCallback callback) = 0;
};

}  // namespace klmultimedia

#pragma once

#include <atomic>
#include <memory>

#include "media/audio/devices/IPipelineSinkBuffer.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

class KLAudioUnit;

// The playback pipeline's sink buffer over the process-wide voice unit: the
// pushed samples go to the unit's playback ring buffer, and the unit's data
// requests tick the pipeline's clock once per whole chunk the device is
// about to consume, so the device, not a timer, paces playback.
//
// Threads: Start, SetClock and the setters on the pipeline's owner thread,
// SetClock before Start; Push from the playback pipeline's thread; the clock
// is ticked on the device's thread. Destruction stops the unit's output.
class CoreAudioPushAudioBuffer : public IPipelineSinkBuffer,
                                 public std::enable_shared_from_this<CoreAudioPushAudioBuffer>
{
public:
    // The chunk duration is truncated to whole milliseconds. Without a unit
    // the buffer plays through the process-wide one (KLAudioUnit::GetInstance)
    // from its start on.
    static std::shared_ptr<CoreAudioPushAudioBuffer> Create(
        const AudioDeviceFormat& format, double chunkMilliseconds,
        std::shared_ptr<KLAudioUnit> unit = nullptr);
    CoreAudioPushAudioBuffer(const AudioDeviceFormat& format, std::int32_t chunkMilliseconds,
                             std::shared_ptr<KLAudioUnit> unit = nullptr);
    ~CoreAudioPushAudioBuffer() override;

    bool Start(const AudioDeviceIdentifier& outputDevice,
               const AudioDeviceIdentifier& inputDevice) override;
    std::uint32_t GetBufferedSampleCount() override;
    int GetState() override { return 0; }
    bool Push(const std::int16_t* samples, std::uint32_t count) override;
    void SetClock(const std::shared_ptr<MultimediaPipeline::Clock>& clock) override
    {
        m_clock = clock;
    }
    void SetPlaying(bool playing) override { m_playing = playing; }
    void SetSenderActive(bool active) override { m_senderActive = active; }
    void SetControlValue(int) override {}
    std::uint32_t GetUnderrunCount() override { return 0; }
    bool CreateBuffer(std::uint32_t bytes) override;
    void SetLogPrefix(const std::wstring& prefix) override;
    void SetControlValueCallback(ControlValueCallback) override {}

    std::int32_t GetChunkMilliseconds() const { return m_chunkMilliseconds; }
    std::uint32_t GetChunkFrames() const { return m_chunkFrames; }
    std::uint32_t GetChunkBytes() const { return m_chunkBytes; }
    std::uint32_t GetPendingBytes() const { return m_pendingBytes; }
    // Frames dropped because the ring had no room for them.
    std::uint32_t GetDroppedFrameCount() const { return m_droppedFrames; }
    const std::wstring& GetLogHeader() const { return m_logHeader; }

    // The unit's data request (the device's thread): bytes the device is
    // about to consume.
    void OnDataRequest(std::uint32_t bytes);

private:
    // The unit given at creation, and the one played through once started.
    std::shared_ptr<KLAudioUnit> m_chosenUnit;
    std::shared_ptr<KLAudioUnit> m_unit;
    AudioDeviceFormat m_format;
    std::int32_t m_chunkMilliseconds;
    std::uint32_t m_chunkFrames;
    std::uint32_t m_chunkBytes;
    std::uint32_t m_pendingBytes = 0;  // the device's thread only
    std::atomic<bool> m_playing{false};
    // The pipeline's thread only.
    bool m_overflowing = false;
    std::atomic<std::uint32_t> m_droppedFrames{0};
    std::atomic<bool> m_senderActive{false};
    std::shared_ptr<MultimediaPipeline::Clock> m_clock;
    std::wstring m_logPrefix;
    std::wstring m_logHeader;
};

}  // namespace klmultimedia

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

// An output queue: the owner allocates buffers, fills and enqueues them; the
// queue plays them in order and hands each played buffer back through the
// output callback, on the queue's thread, for the owner to fill and enqueue
// again. Samples are signed, packed, interleaved integers. Operations answer
// a status: 0 for success, else one of the codes below.
//
// Threads: any, one at a time; the callback runs on the queue's thread (the
// pacing thread or the thread that calls a stepped queue's PlayNext) and may
// enqueue and stop the queue (it then stops at once). Stop from another
// thread and destruction wait for a callback in progress; the callback may
// not destroy the queue.
class OutputQueue
{
public:
    static constexpr int kStatusInvalidParameter = -50;
    static constexpr int kStatusInvalidDevice = -66683;
    static constexpr int kStatusInvalidBuffer = -66687;
    static constexpr int kStatusDisposed = -66686;

    struct Format
    {
        double sampleRate = 0;
        std::uint32_t channels = 0;
        std::uint32_t bitsPerChannel = 0;  // 16 or 32
    };
    struct Buffer
    {
        std::vector<std::uint8_t> data;  // the capacity
        std::uint32_t byteSize = 0;      // the bytes to play
    };
    // Linear levels of one channel over the last buffer played (after the volume).
    struct ChannelLevel
    {
        float averagePower = 0;  // root mean square
        float peakPower = 0;     // largest magnitude
    };
    using OutputCallback = std::function<void(Buffer* buffer)>;

    virtual ~OutputQueue() = default;

    // Null, with the status, for a format the queue cannot play. On the sound
    // server, or the stand-in without one (platform/audio/pulse/SoundServerChoice.h).
    static std::unique_ptr<OutputQueue> Create(const Format& format, OutputCallback callback,
                                               int& status);

    // A device UID of AudioHardware; without a call the queue follows the
    // system's default output.
    virtual int SetCurrentDevice(const std::string& uid) = 0;
    virtual int EnableLevelMetering(bool enable) = 0;
    // One record per channel; kStatusInvalidParameter while metering is off.
    virtual int GetLevelMeter(std::vector<ChannelLevel>& levels) const = 0;
    // The buffer belongs to the queue and lives as long as it does.
    virtual int AllocateBuffer(std::uint32_t bytes, Buffer*& buffer) = 0;
    virtual int Enqueue(Buffer* buffer) = 0;
    virtual int SetVolume(float volume) = 0;
    virtual int Prime() = 0;
    virtual int Start() = 0;
    // Immediate: the buffers not yet played stay unplayed.
    virtual int Stop(bool immediate) = 0;
    virtual bool IsRunning() const = 0;
};

}  // namespace klplatform

// The overrides that every OutputQueue implementation declares (but IsRunning,
// which each answers inline), written once so that the implementations follow
// the interface together.
#define KL_OUTPUT_QUEUE_OVERRIDES                                        \
    int SetCurrentDevice(const std::string& uid) override;               \
    int EnableLevelMetering(bool enable) override;                       \
    int GetLevelMeter(std::vector<ChannelLevel>& levels) const override; \
    int AllocateBuffer(std::uint32_t bytes, Buffer*& buffer) override;   \
    int Enqueue(Buffer* buffer) override;                                \
    int SetVolume(float volume) override;                                \
    int Prime() override;                                                \
    int Start() override;                                                \
    int Stop(bool immediate) override;

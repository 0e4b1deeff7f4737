#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/OutputQueue.h"

namespace klplatform
{

class AudioHardware;

// What every output queue keeps alike, whatever plays its buffers: the
// buffers the owner allocated (stable addresses, living as long as the
// queue), the order of those enqueued, the chosen device, the volume and the
// level meter of the last buffer played. A subclass plays: it takes the next
// buffer, lets Play scale and meter it, and hands it back.
//
// Threads: as OutputQueue; m_mutex guards what follows it here and what a
// subclass declares under it.
class BufferedOutputQueue : public OutputQueue
{
public:
    int SetCurrentDevice(const std::string& uid) override;
    int EnableLevelMetering(bool enable) override;
    int GetLevelMeter(std::vector<ChannelLevel>& levels) const override;
    int AllocateBuffer(std::uint32_t bytes, Buffer*& buffer) override;
    int Enqueue(Buffer* buffer) override;
    int SetVolume(float volume) override;
    bool IsRunning() const override { return m_running; }

    std::string CurrentDevice() const;
    float Volume() const;
    const Format& GetFormat() const { return m_format; }
    std::size_t EnqueuedCount() const;
    std::size_t AllocatedCount() const;

protected:
    BufferedOutputQueue(const Format& format, OutputCallback callback);

    // The devices SetCurrentDevice chooses from.
    virtual const AudioHardware& Hardware() const = 0;
    // Called without m_mutex after a device was chosen and after a buffer
    // was enqueued.
    virtual void OnDeviceChosen(const std::string& /*uid*/) {}
    virtual void OnEnqueued() {}

    // The first enqueued buffer, taken out of the order; null when none.
    Buffer* TakeNext();
    // Without m_mutex: meters the buffer's samples at the queue's volume and
    // gives them as floats (`played`) and in the queue's own sample form
    // (`scaled`); either may be null.
    void Play(const Buffer& buffer, std::vector<float>* played, std::vector<std::uint8_t>* scaled);

    const Format m_format;
    const OutputCallback m_callback;
    std::atomic<bool> m_running{false};

    mutable std::mutex m_mutex;
    std::deque<Buffer*> m_enqueued;

private:
    std::list<Buffer> m_buffers;
    std::string m_device;
    float m_volume = 1.0F;
    bool m_metering = false;
    std::vector<ChannelLevel> m_levels;
};

}  // namespace klplatform

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "platform/audio/OutputQueue.h"

namespace klmultimedia
{

// The base of the output-queue players: it owns the queue, starts and stops
// it on the main thread, disposes of it under the queue lock, and reads the
// queue's level meter for the level display.
//
// Threads: Start and Stop from any thread post their work to the main
// thread; the object must be owned by a shared pointer (they keep it alive
// until the work ran). The subclass's output callback runs on the queue's
// thread under the queue lock and calls UpdateLevel. A subclass calls
// Shutdown in its destructor, so that no callback reaches it half destroyed.
class CAudioOSX : public std::enable_shared_from_this<CAudioOSX>
{
public:
    // How work reaches the main thread (the main loop's by default).
    struct MainThread
    {
        std::function<void(std::function<void()>)> post;
        std::function<bool()> isMainThread;
    };
    static MainThread MainLoopThread();

    CAudioOSX(AudioDeviceIdentifier deviceUID, MainThread mainThread = MainLoopThread());
    virtual ~CAudioOSX();
    CAudioOSX(const CAudioOSX&) = delete;
    CAudioOSX& operator=(const CAudioOSX&) = delete;

    // Nothing while running, starting or stopping; else the queue starts on
    // the main thread. Not running afterwards when the queue did not start.
    void Start();
    // When running and not stopping: the queue stops at once on the main thread.
    void Stop();
    bool IsRunning() const { return m_running; }
    bool IsStopping() const { return m_stopping; }
    void ReleaseAudioQueue();
    AudioDeviceIdentifier DeviceUID() const { return m_deviceUID; }

protected:
    virtual void LevelChanged(float averagePower) = 0;
    // Creates, fills and starts the queue (main thread).
    virtual void StartAudioQueue() = 0;

    void EnableLevelMetering();
    void UpdateLevel();
    // Stops and disposes of the queue on the main thread before it returns.
    void Shutdown();

    AudioDeviceIdentifier m_deviceUID;
    std::mutex m_queueMutex;
    std::unique_ptr<klplatform::OutputQueue> m_queue;
    klplatform::OutputQueue::Format m_format;
    std::vector<klplatform::OutputQueue::Buffer*> m_buffers;
    std::uint32_t m_bufferBytes = 0;
    std::uint32_t m_bufferCount = 0;
    std::atomic<bool> m_meteringEnabled{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_starting{false};

private:
    void StopQueueNow();
    bool IsQueueRunning();

    MainThread m_mainThread;
    std::mutex m_meterMutex;
    std::unique_ptr<std::vector<klplatform::OutputQueue::ChannelLevel>> m_meters;
    bool m_shutDown = false;
};

}  // namespace klmultimedia

/*
 * Plays queued buffers without a sound device: PlayNext takes one buffer, renders it into the
 * played record and the optional WAV recording, then hands it back through the callback. A clock
 * thread calls it once per buffer duration, or in stepped mode the caller does. The queue list,
 * the default pacing and the recording are shared by the whole process. m_playMutex is taken
 * before m_mutex and held through the callback, while m_mutex is free by then, so the callback can
 * use the queue.
 */
#include "platform/audio/HeadlessOutputQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/WavFile.h"

namespace klplatform
{

namespace
{

std::mutex& OutputQueueRegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<HeadlessOutputQueue*>& OutputQueueRegistry()
{
    // Plain pointers that own nothing: the constructor adds a queue and the destructor removes it,
    // both under the registry mutex.
    static std::vector<HeadlessOutputQueue*> queues;
    return queues;
}

std::atomic<HeadlessOutputQueue::Pacing>& OutputQueueDefaultPacing()
{
    static std::atomic<HeadlessOutputQueue::Pacing> pacing{HeadlessOutputQueue::Pacing::RealTime};
    return pacing;
}

// The recording of what the queues play (RecordPlayed).
struct OutputRecording
{
    std::mutex mutex;
    std::string path;
    WavRecorder file;
    OutputQueue::Format format;
    // Set when the file could not be opened, so that later buffers do not try again; RecordPlayed
    // clears it.
    bool failed = false;
};

OutputRecording& TheOutputRecording()
{
    static OutputRecording recording;
    return recording;
}

void AppendToRecording(const OutputQueue::Format& format, const std::vector<float>& samples)
{
    OutputRecording& recording = TheOutputRecording();
    std::lock_guard<std::mutex> lock(recording.mutex);
    // Empty samples return before the file is opened, so an empty buffer does not settle the
    // recording's format.
    if (recording.path.empty() || recording.failed || samples.empty())
    {
        return;
    }
    if (!recording.file.IsOpen())
    {
        if (!recording.file.Open(recording.path, static_cast<std::uint32_t>(format.sampleRate),
                                 static_cast<std::uint16_t>(format.channels)))
        {
            recording.failed = true;
            return;
        }
        recording.format = format;
    }
    // The bit depth is not compared: samples are floats by now, so a 16-bit and a 32-bit queue can
    // share the file.
    if (recording.format.sampleRate == format.sampleRate &&
        recording.format.channels == format.channels)
    {
        recording.file.Append(samples.data(), samples.size());
    }
}

}  // namespace

bool HeadlessOutputQueue::RecordPlayed(const std::string& path, std::string* error)
{
    OutputRecording& recording = TheOutputRecording();
    std::lock_guard<std::mutex> lock(recording.mutex);
    recording.file.Close();
    recording.failed = false;
    recording.path = path;
    if (path.empty())
    {
        return true;
    }
    // The file is made now, so that a path that cannot be written says so
    // at once; the first queue to play writes its header anew.
    WavRecorder probe;
    if (!probe.Open(path, 48000, 2, error))
    {
        recording.path.clear();
        return false;
    }
    probe.Close();
    return true;
}

// The cast comes before the multiplication by the channels, so the record holds whole frames:
// 48000 Hz stereo gives 960000 frames, or 1920000 samples.
HeadlessOutputQueue::HeadlessOutputQueue(const Format& format, OutputCallback callback)
    : BufferedOutputQueue(format, std::move(callback)),
      m_pacing(OutputQueueDefaultPacing().load()),
      m_played(static_cast<std::size_t>(kPlayedSeconds * format.sampleRate) * format.channels)
{
    std::lock_guard<std::mutex> lock(OutputQueueRegistryMutex());
    OutputQueueRegistry().push_back(this);
}

HeadlessOutputQueue::~HeadlessOutputQueue()
{
    Stop(true);
    // Retired clock threads still use this object, so they are joined before its members go.
    for (auto& clock : m_endedClocks)
    {
        clock.join();
    }
    std::lock_guard<std::mutex> lock(OutputQueueRegistryMutex());
    auto& queues = OutputQueueRegistry();
    queues.erase(std::remove(queues.begin(), queues.end(), this), queues.end());
}

void HeadlessOutputQueue::SetDefaultPacing(Pacing pacing)
{
    OutputQueueDefaultPacing() = pacing;
}

// The list is a copy, but its pointers do not keep the queues alive.
std::vector<HeadlessOutputQueue*> HeadlessOutputQueue::Queues()
{
    std::lock_guard<std::mutex> lock(OutputQueueRegistryMutex());
    return OutputQueueRegistry();
}

const AudioHardware& HeadlessOutputQueue::Hardware() const
{
    return AudioHardware::Instance();
}

int HeadlessOutputQueue::Prime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_primed = true;
    return 0;
}

int HeadlessOutputQueue::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
    {
        return 0;
    }
    m_running = true;
    if (m_pacing == Pacing::RealTime)
    {
        m_stopClock = false;
        // A callback may stop and restart the queue on the clock thread, which sets m_stopClock
        // back to false; the old thread then ends because its number, say 1, is no longer the
        // current 2.
        const std::uint64_t generation = ++m_clockGeneration;
        if (m_clock.joinable())
        {
            // Stopped by the callback on the clock thread: that thread ends
            // by itself (its start is no longer the last).
            m_endedClocks.push_back(std::move(m_clock));
        }
        m_clock = std::thread([this, generation] { ClockThread(generation); });
    }
    return 0;
}

int HeadlessOutputQueue::Stop(bool immediate)
{
    // From the callback: the buffer being played is the one this thread
    // plays, and the clock thread may be this one.
    const bool fromCallback = m_playThread.load() == std::this_thread::get_id();
    if (!immediate && !fromCallback)
    {
        // Drains on the calling thread without waiting between buffers. From the callback this is
        // skipped, since PlayNext would lock the m_playMutex that this thread already holds.
        while (m_running && PlayNext())
        {
        }
    }
    std::thread clock;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_stopClock = true;
        // A thread cannot join itself: its handle stays in m_clock for a later Start, Stop or the
        // destructor.
        if (m_clock.get_id() != std::this_thread::get_id())
        {
            clock = std::move(m_clock);
        }
    }
    m_wake.notify_all();
    if (clock.joinable())
    {
        clock.join();
    }
    if (!fromCallback)
    {
        // Locked only to wait until a PlayNext on another thread, callback included, has finished.
        std::lock_guard<std::mutex> play(m_playMutex);
    }
    return 0;
}

bool HeadlessOutputQueue::PlayNext()
{
    std::lock_guard<std::mutex> play(m_playMutex);
    Buffer* buffer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        buffer = m_running ? TakeNext() : nullptr;
    }
    if (!buffer)
    {
        return false;
    }
    std::vector<float> playedNow;
    Play(*buffer, &playedNow, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_played.Append(playedNow.data(), playedNow.size());
    }
    AppendToRecording(m_format, playedNow);
    // Marks this thread for the callback's duration, so that Stop knows a call from inside it. The
    // callback must not call PlayNext, as m_playMutex is still held.
    m_playThread = std::this_thread::get_id();
    m_callback(buffer);
    m_playThread = std::thread::id();
    return true;
}

std::vector<float> HeadlessOutputQueue::Played() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played.Samples();
}

void HeadlessOutputQueue::ClockThread(std::uint64_t generation)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    auto ended = [this, generation] { return m_stopClock || m_clockGeneration != generation; };
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!ended())
    {
        // A buffer comes back once it has played: wait its duration first.
        // An empty queue is looked at every 5 ms, as a device plays silence.
        const Buffer* first = m_enqueued.empty() ? nullptr : m_enqueued.front();
        // For example, 3840 bytes of 16-bit stereo at 48000 Hz last 3840 / 192000 = 0.02 s.
        const double seconds = first ? first->byteSize / (m_format.sampleRate * m_format.channels *
                                                          (m_format.bitsPerChannel / 8))
                                     : 0.005;
        // The deadline grows from the previous one, not from the present time, so time spent in
        // callbacks does not add up as drift. The 1 ms floor keeps buffers of no length from
        // spinning the loop.
        next +=
            std::chrono::microseconds(static_cast<std::int64_t>(std::max(seconds, 0.001) * 1e6));
        if (m_wake.wait_until(lock, next, ended))
        {
            break;
        }
        // PlayNext locks m_mutex itself, and takes m_playMutex before it.
        lock.unlock();
        PlayNext();
        lock.lock();
    }
}

}  // namespace klplatform

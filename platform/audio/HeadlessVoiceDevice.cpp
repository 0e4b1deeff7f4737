/*
 * Simulates a speaker and a microphone in cycles: each one calls the render handler, records its
 * block as played, makes a microphone block from a file or a tone, then calls the input handler,
 * which fetches that block with RenderInput. A clock thread or Step runs the cycles, one at a time
 * under m_cycleMutex. m_mutex guards the settings and records and is released while handlers run;
 * where both are needed, m_cycleMutex comes first. Open must supply both handlers before Start
 * succeeds.
 */
#include "platform/audio/HeadlessVoiceDevice.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/WavFile.h"

namespace klplatform
{

namespace
{

constexpr double kVoicePi = 3.14159265358979323846;
// The speaker keeps the last 20 seconds it played.
constexpr std::size_t kPlayedKeptSamples = 20 * VoiceDevice::kSampleRate;
// A block larger than this is refused: ten seconds of samples at once.
constexpr std::uint32_t kMaxBlockFrames = 10 * VoiceDevice::kSampleRate;

// Returns false in every case, so a failing caller can return its result directly; a null error
// drops the reason.
bool VoiceFail(std::string* error, const std::string& reason)
{
    if (error)
    {
        *error = reason;
    }
    return false;
}

}  // namespace

HeadlessVoiceDevice::HeadlessVoiceDevice() : m_played(kPlayedKeptSamples) {}

HeadlessVoiceDevice::~HeadlessVoiceDevice()
{
    // This can run on the clock thread, when the reference it held for a cycle was the last; Stop
    // then detaches that thread instead of joining it.
    Stop();
}

void HeadlessVoiceDevice::SetPacing(Pacing pacing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pacing = pacing;
}

void HeadlessVoiceDevice::SetMicrophoneTone(double frequency, float amplitude)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toneFrequency = frequency;
    m_toneAmplitude = amplitude;
    m_tonePosition = 0;
    m_playFile = false;
}

bool HeadlessVoiceDevice::SetMicrophoneFile(const std::string& path, std::string* error)
{
    // The file is read and checked before the lock is taken, so a failure leaves the old source
    // playing and a cycle does not wait for the disk.
    auto audio = ReadWavFile(path, error);
    if (!audio)
    {
        return false;
    }
    if (audio->sampleRate != kSampleRate)
    {
        return VoiceFail(error, "the stand-in microphone plays 16000-Hz files, this one has " +
                                    std::to_string(audio->sampleRate) + " Hz");
    }
    std::vector<float> mono;
    mono.reserve(audio->samples.size() / audio->channels);
    // Steps over whole frames and keeps the first channel: stereo L0 R0 L1 R1 becomes L0 L1.
    for (std::size_t i = 0; i < audio->samples.size(); i += audio->channels)
    {
        mono.push_back(audio->samples[i]);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = std::move(mono);
    m_filePosition = 0;
    m_playFile = true;
    return true;
}

bool HeadlessVoiceDevice::SetMicrophoneSource(const std::string& source, std::string* error)
{
    static const std::string kTone = "tone:";
    if (source.compare(0, kTone.size(), kTone) == 0)
    {
        char* end = nullptr;
        const double frequency = std::strtod(source.c_str() + kTone.size(), &end);
        // Refuses a missing number, text after it, a negative value, NaN (hence the negated
        // comparison) and more than half the sample rate. "tone:440" passes, while "tone:440Hz"
        // stops at the H and fails.
        if (end == source.c_str() + kTone.size() || *end != '\0' || !(frequency >= 0) ||
            frequency > kSampleRate / 2)
        {
            return VoiceFail(error, "a tone is \"tone:<Hz>\" with 0 to 8000 Hz");
        }
        SetMicrophoneTone(frequency, 0.5F);
        return true;
    }
    return SetMicrophoneFile(source, error);
}

bool HeadlessVoiceDevice::Step(std::uint32_t frames)
{
    if (!m_running)
    {
        return false;
    }
    // A handler may let go of the device's last owner.
    const auto keep = weak_from_this().lock();
    Cycle(frames == 0 ? BufferFrameSize() : frames);
    return true;
}

std::vector<float> HeadlessVoiceDevice::Played() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played.Samples();
}

void HeadlessVoiceDevice::ClearPlayed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_played.Clear();
}

bool HeadlessVoiceDevice::RecordSpeaker(const std::string& path, std::string* error)
{
    // Cycle appends to this file under the same lock, so the file is not replaced in the middle of
    // a block.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_speakerFile.Open(path, kSampleRate, 1, error);
}

bool HeadlessVoiceDevice::WritePlayed(const std::string& path, std::string* error) const
{
    // Played returns a copy and lets go of the lock, so cycles can go on while the file is
    // written.
    return WriteWavFile(path, kSampleRate, 1, Played(), error);
}

std::uint32_t HeadlessVoiceDevice::BufferFrameSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bufferFrames;
}

bool HeadlessVoiceDevice::SetBufferFrameSize(std::uint32_t inputDeviceId, std::uint32_t frames)
{
    const auto device = AudioHardware::Instance().Device(inputDeviceId);
    if (!device || device->inputStreams == 0 || frames == 0 || frames > kMaxBlockFrames)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The clock thread reads the size at the start of each cycle, so a change made during one
    // counts from the next.
    m_bufferFrames = frames;
    return true;
}

bool HeadlessVoiceDevice::Open(std::uint32_t outputDeviceId, std::uint32_t inputDeviceId,
                               RenderHandler render, InputHandler input)
{
    auto& hardware = AudioHardware::Instance();
    const auto output = hardware.Device(outputDeviceId);
    const auto inputDevice = hardware.Device(inputDeviceId);
    if (m_running || !output || output->outputStreams == 0 || !inputDevice ||
        inputDevice->inputStreams == 0)
    {
        return false;
    }
    // Waits for a cycle on another thread, so that once Open returns the old handlers are no
    // longer running there.
    const auto cycle = ExcludeCycles();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputDevice = outputDeviceId;
    m_inputDevice = inputDeviceId;
    m_handlers = std::make_shared<const Handlers>(Handlers{std::move(render), std::move(input)});
    return true;
}

bool HeadlessVoiceDevice::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
    {
        return true;
    }
    if (!m_handlers || !m_handlers->render || !m_handlers->input)
    {
        return false;
    }
    m_running = true;
    if (m_pacing == Pacing::RealTime)
    {
        m_stopClock = false;
        // Stop has already moved the previous thread out of m_clock, so the assignment below is
        // allowed. A detached thread still on its way out sees the new number and ends, although
        // m_stopClock is false again.
        const std::uint64_t generation = ++m_clockGeneration;
        m_clock = std::thread([this, generation] { ClockThread(generation); });
    }
    return true;
}

void HeadlessVoiceDevice::Stop()
{
    std::thread clock;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_stopClock = true;
        // Moved out under the lock, so only one of several Stop calls gets the thread, and joined
        // without the lock, which the thread needs to see that it has ended.
        clock = std::move(m_clock);
    }
    m_wake.notify_all();
    if (clock.joinable())
    {
        if (clock.get_id() == std::this_thread::get_id())
        {
            // Stopped by a handler: the clock thread ends once it returned.
            clock.detach();
        }
        else
        {
            clock.join();
        }
    }
    // A stepped cycle in progress on another thread ends before Stop returns.
    const auto cycle = ExcludeCycles();
}

// The caller must keep the returned lock for as long as cycles are to stay out. On the cycle's own
// thread it is empty, because locking a std::mutex twice from one thread is undefined.
std::unique_lock<std::mutex> HeadlessVoiceDevice::ExcludeCycles()
{
    if (OnCycleThread())
    {
        return {};
    }
    return std::unique_lock<std::mutex>(m_cycleMutex);
}

void HeadlessVoiceDevice::Close()
{
    Stop();
    // Stop gave up its own exclusion on returning, so it is taken again before the handlers are
    // dropped.
    const auto cycle = ExcludeCycles();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.reset();
    m_outputDevice = 0;
    m_inputDevice = 0;
}

bool HeadlessVoiceDevice::RenderInput(float* into, std::uint32_t frames)
{
    // The block can be read only from inside the input handler. A smaller request gets its first
    // samples, and a repeated one gets the same samples again.
    if (!m_inInput || frames > m_captured.size())
    {
        return false;
    }
    std::memcpy(into, m_captured.data(), frames * sizeof(float));
    return true;
}

void HeadlessVoiceDevice::Cycle(std::uint32_t frames)
{
    std::lock_guard<std::mutex> cycle(m_cycleMutex);
    std::shared_ptr<const Handlers> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handlers = m_handlers;
    }
    // Tested with the cycle lock held, so a Step that waited here while the device was stopped
    // plays nothing.
    if (!m_running || !handlers || frames > kMaxBlockFrames)
    {
        return;
    }
    // Clears the thread mark on every way out, an exception included. Declared after the cycle
    // lock, it is destroyed before the lock is released, so it cannot wipe the mark of the next
    // cycle.
    struct CycleThreadMark
    {
        std::atomic<std::thread::id>& thread;
        ~CycleThreadMark() { thread = std::thread::id(); }
    } mark{m_cycleThread};
    m_cycleThread = std::this_thread::get_id();
    // Play first: the unit cancels its echo from what it played.
    m_renderBlock.assign(frames, 0.0F);
    RenderBlock block{m_renderBlock.data(), frames, frames, false};
    handlers->render(block);
    // Of 320 frames asked, a handler that reports 200 gets 200 played and 120 zeroed; one that
    // reports 500 is held to 320, and one that sets silence counts as 0.
    const std::uint32_t delivered = block.silence ? 0 : std::min(block.frames, frames);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // What the speaker did not get played as silence.
        std::fill(m_renderBlock.begin() + delivered, m_renderBlock.end(), 0.0F);
        m_played.Append(m_renderBlock.data(), frames);
        m_speakerFile.Append(m_renderBlock.data(), frames);
        FillMicrophone(frames);
    }
    // A render handler that stopped the device gets no input after it.
    if (!m_running)
    {
        return;
    }
    m_inInput = true;
    handlers->input(frames);
    m_inInput = false;
}

// The caller holds m_mutex, since the setters change the source and its position.
void HeadlessVoiceDevice::FillMicrophone(std::uint32_t frames)
{
    m_captured.assign(frames, 0.0F);
    if (m_playFile)
    {
        // With 1000 samples in the file and the position at 960, a block of 320 gets 40 samples
        // and 280 zeros; later blocks are silent. The inner min keeps the unsigned subtraction
        // from wrapping.
        const std::size_t count =
            std::min<std::size_t>(frames, m_file.size() - std::min(m_filePosition, m_file.size()));
        std::copy_n(m_file.begin() + static_cast<std::ptrdiff_t>(m_filePosition), count,
                    m_captured.begin());
        m_filePosition += count;
        return;
    }
    if (m_toneFrequency <= 0)
    {
        return;
    }
    // The block's first sample from its exact phase, the others by turning
    // it a sample's step each: two sines a block instead of one a sample,
    // and no error that grows from block to block.
    const double step = 2 * kVoicePi * m_toneFrequency / kSampleRate;
    const double start = step * static_cast<double>(m_tonePosition);
    double sine = std::sin(start);
    double cosine = std::cos(start);
    const double stepSine = std::sin(step);
    const double stepCosine = std::cos(step);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        m_captured[i] = m_toneAmplitude * static_cast<float>(sine);
        // The angle sum formulas for sine and cosine. Both need the old pair, so the new sine
        // waits in a local until the cosine is done.
        const double turned = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = turned;
    }
    m_tonePosition += frames;
}

void HeadlessVoiceDevice::ClockThread(std::uint64_t generation)
{
    using Clock = std::chrono::steady_clock;
    // Linux allows 15 characters and the terminator in a thread name; this one has 14.
    pthread_setname_np(pthread_self(), kClockThreadName);
    // Owned by a shared pointer, the device is held for each cycle: a handler
    // may let go of its last owner. Between cycles it is not held, so that
    // its owner can let go; the destructor then joins this thread.
    const std::weak_ptr<HeadlessVoiceDevice> weak = weak_from_this();
    // A device not held by a shared pointer has an empty weak pointer from the start, which must
    // not be taken for a device already destroyed.
    const bool owned = !weak.expired();
    auto ended = [this, generation] { return m_stopClock || m_clockGeneration != generation; };
    auto next = Clock::now();
    for (;;)
    {
        std::shared_ptr<HeadlessVoiceDevice> self = weak.lock();
        if (owned && !self)
        {
            return;
        }
        std::uint32_t frames = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (ended())
            {
                return;
            }
            frames = m_bufferFrames;
        }
        Cycle(frames);
        {
            // Stopped by a handler, this thread is detached: it leaves while
            // it still holds the device.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (ended())
            {
                return;
            }
        }
        // This may destroy the device here, so only locals are touched until the test below has
        // passed.
        self.reset();
        if (owned && weak.expired())
        {
            // The last owner let go in the cycle: the device is gone.
            return;
        }
        // 320 frames give 20000 microseconds. The product is 64-bit because large blocks would
        // overflow 32 bits.
        next += std::chrono::microseconds(std::uint64_t(frames) * 1000000 / kSampleRate);
        std::unique_lock<std::mutex> lock(m_mutex);
        // The result is not needed: the loop's start tests for the end again under the lock.
        m_wake.wait_until(lock, next, ended);
    }
}

}  // namespace klplatform

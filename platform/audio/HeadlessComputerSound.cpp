/*
 * Produces 10 ms blocks of 16-bit sound from a sine tone or a looped file, in place of a real
 * capture. The setters choose the source and the pacing, Start sets the time base, and each Read
 * waits for its block to fall due, stamps it and lets Fill compute the samples. All of this state
 * sits behind one mutex, which Read gives up while it waits. Step and Stop wake that wait through
 * the condition variable.
 */
#include "platform/audio/HeadlessComputerSound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/audio/WavFile.h"

namespace klplatform
{

namespace
{

constexpr double kComputerSoundPi = 3.14159265358979323846;
// Matches kBlockFrames: 480 frames at 48000 Hz last 10000 microseconds.
constexpr std::chrono::microseconds kComputerSoundBlock{10000};

// Uses the steady clock, because Read turns these microseconds back into a time point of that same
// clock. Setting the system time does not disturb the pacing.
std::int64_t MonotonicMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ComputerSoundFail(std::string* error, const std::string& reason)
{
    if (error)
    {
        *error = reason;
    }
    return false;
}

std::int16_t ToSample(float value)
{
    // Clipping comes before the conversion, so 1.5 gives 32767 instead of overflowing; -1.0 gives
    // -32767.
    const float clipped = std::max(-1.0F, std::min(1.0F, value));
    return static_cast<std::int16_t>(std::lround(clipped * 32767.0F));
}

}  // namespace

HeadlessComputerSound::HeadlessComputerSound() = default;

HeadlessComputerSound::~HeadlessComputerSound()
{
    Stop();
}

void HeadlessComputerSound::SetPacing(Pacing pacing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pacing = pacing;
}

void HeadlessComputerSound::SetTone(double frequency, float amplitude)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toneFrequency = frequency;
    m_toneAmplitude = amplitude;
    // The new tone starts at phase zero. A loaded file stays in memory but is no longer played.
    m_tonePosition = 0;
    m_playFile = false;
}

bool HeadlessComputerSound::SetFile(const std::string& path, std::string* error)
{
    // Reading and checking happen before the lock is taken, so a running Read is not held up by
    // the disk, and a refused file leaves the current source playing.
    auto audio = ReadWavFile(path, error);
    if (!audio)
    {
        return false;
    }
    if (audio->sampleRate != kSampleRate)
    {
        return ComputerSoundFail(error,
                                 "the stand-in computer sound plays 48000-Hz files, this "
                                 "one has " +
                                     std::to_string(audio->sampleRate) + " Hz");
    }
    // At least one whole frame is required: Fill takes the position modulo the frame count, which
    // must not be 0.
    if (audio->channels == 0 || audio->samples.size() < audio->channels)
    {
        return ComputerSoundFail(error, "the file holds no samples");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = std::move(audio->samples);
    m_fileChannels = audio->channels;
    m_fileFrame = 0;
    m_playFile = true;
    return true;
}

bool HeadlessComputerSound::SetSource(const std::string& source, std::string* error)
{
    static const std::string kTone = "tone:";
    if (source == "paused")
    {
        // The chosen tone or file is kept, and choosing another source later does not lift the
        // pause; SetPaused(false) does.
        SetPaused(true);
        return true;
    }
    if (source.compare(0, kTone.size(), kTone) == 0)
    {
        char* end = nullptr;
        const double frequency = std::strtod(source.c_str() + kTone.size(), &end);
        // Refuses "tone:" (no number), "tone:440x" (text after it), negative numbers and NaN, and
        // anything above half the sample rate, the highest frequency the samples can carry.
        if (end == source.c_str() + kTone.size() || *end != '\0' || !(frequency >= 0) ||
            frequency > kSampleRate / 2)
        {
            return ComputerSoundFail(error, "a tone is \"tone:<Hz>\" with 0 to 24000 Hz");
        }
        SetTone(frequency, 0.5F);
        return true;
    }
    // Any other text is taken as a path, so a mistyped keyword shows up as a file error.
    return SetFile(source, error);
}

void HeadlessComputerSound::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
}

void HeadlessComputerSound::Step(std::uint32_t blocks)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Releases add up: Step(2) followed by Step(1) allows three blocks. Those made before
        // Start count as well, since Start does not clear them.
        m_released += blocks;
    }
    m_wake.notify_all();
}

bool HeadlessComputerSound::Start(std::uint32_t channels)
{
    if (channels != 1 && channels != 2)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels = channels;
    m_running = true;
    // Timestamps count from here, and a repeated Start begins them anew. The position in the tone
    // or file is kept, so the sound goes on where it was.
    m_startMicroseconds = MonotonicMicroseconds();
    m_blocksRead = 0;
    return true;
}

void HeadlessComputerSound::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        // Releases not yet used are dropped, so they do not carry over into the next run.
        m_released = 0;
    }
    m_wake.notify_all();
}

bool HeadlessComputerSound::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

ComputerSoundSource::ReadResult HeadlessComputerSound::Read(Block& block)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running)
    {
        return ReadResult::Nothing;
    }
    // Computed from the start rather than from the previous read, so delays do not add up: after a
    // start at 5000000 with 3 blocks read, the next is due at 5030000. A reader that fell behind
    // gets the overdue blocks without waiting.
    const std::int64_t due =
        m_startMicroseconds + static_cast<std::int64_t>(m_blocksRead) * kComputerSoundBlock.count();
    if (m_pacing == Pacing::Stepped)
    {
        // Stop also ends this wait, hence the second look at m_running. Without a release the wait
        // gives up after one block's time.
        if (!m_wake.wait_for(lock, kComputerSoundBlock,
                             [this] { return !m_running || m_released > 0; }) ||
            !m_running)
        {
            return ReadResult::Nothing;
        }
        --m_released;
    }
    else
    {
        const auto dueTime = std::chrono::steady_clock::time_point(std::chrono::microseconds(due));
        // Only Stop satisfies the condition, so the normal way out is reaching the due time. The
        // first block is due at the start itself.
        m_wake.wait_until(lock, dueTime, [this] { return !m_running; });
        if (!m_running)
        {
            return ReadResult::Nothing;
        }
    }
    // A paused block counts too: it moves the timestamps on and, when stepped, uses up a release.
    // The tone or file stands still meanwhile, as Fill is not called.
    ++m_blocksRead;
    block.timestampMicroseconds = due;
    if (m_paused)
    {
        block.samples.clear();
        return ReadResult::Paused;
    }
    Fill(block);
    return ReadResult::Audio;
}

void HeadlessComputerSound::Fill(Block& block)
{
    block.samples.resize(static_cast<std::size_t>(kBlockFrames) * m_channels);
    for (std::uint32_t frame = 0; frame < kBlockFrames; ++frame)
    {
        for (std::uint32_t channel = 0; channel < m_channels; ++channel)
        {
            float value = 0;
            if (m_playFile)
            {
                // A mono file plays on every channel; a wider one gives its
                // first channels.
                const std::uint32_t from = std::min(channel, m_fileChannels - 1);
                // For example, frame 3 of a stereo file on channel 1 is at index 3 * 2 + 1 = 7.
                value = m_file[m_fileFrame * m_fileChannels + from];
            }
            else if (m_toneFrequency > 0)
            {
                // The position runs on across blocks, so the sine has no jump where two blocks
                // meet. At 12000 Hz, position 1 is a quarter of a period and gives the full
                // amplitude.
                value =
                    m_toneAmplitude *
                    static_cast<float>(std::sin(2 * kComputerSoundPi * m_toneFrequency *
                                                static_cast<double>(m_tonePosition) / kSampleRate));
            }
            block.samples[static_cast<std::size_t>(frame) * m_channels + channel] = ToSample(value);
        }
        if (m_playFile)
        {
            // Moves on once per frame, after all channels have read it, and wraps in mid-block if
            // need be: with 1000 frames, the third block starts at frame 960 and is back at frame
            // 0 after 40 frames.
            m_fileFrame = (m_fileFrame + 1) % (m_file.size() / m_fileChannels);
        }
        else
        {
            ++m_tonePosition;
        }
    }
}

}  // namespace klplatform

#include "platform/audio/HeadlessVoiceDevice.h"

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
// A block larger than this is refused: ten seconds of samples at once.
constexpr std::uint32_t kMaxBlockFrames = 10 * VoiceDevice::kSampleRate;

bool VoiceFail(std::string* error, const std::string& reason)
{
    if (error)
    {
        *error = reason;
    }
    return false;
}

}  // namespace

std::shared_ptr<VoiceDevice> VoiceDevice::Create()
{
    return std::make_shared<HeadlessVoiceDevice>();
}

HeadlessVoiceDevice::HeadlessVoiceDevice() = default;

HeadlessVoiceDevice::~HeadlessVoiceDevice()
{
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
    Cycle(frames == 0 ? BufferFrameSize() : frames);
    return true;
}

std::vector<float> HeadlessVoiceDevice::Played() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
}

void HeadlessVoiceDevice::ClearPlayed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_played.clear();
}

bool HeadlessVoiceDevice::WritePlayed(const std::string& path, std::string* error) const
{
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
    std::lock_guard<std::mutex> cycle(m_cycleMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputDevice = outputDeviceId;
    m_inputDevice = inputDeviceId;
    m_render = std::move(render);
    m_input = std::move(input);
    return true;
}

bool HeadlessVoiceDevice::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
    {
        return true;
    }
    if (!m_render || !m_input)
    {
        return false;
    }
    m_running = true;
    if (m_pacing == Pacing::RealTime)
    {
        m_stopClock = false;
        m_clock = std::thread([this] { ClockThread(); });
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
        clock = std::move(m_clock);
    }
    m_wake.notify_all();
    if (clock.joinable())
    {
        clock.join();
    }
    // A stepped cycle in progress on another thread ends before Stop returns.
    std::lock_guard<std::mutex> cycle(m_cycleMutex);
}

bool HeadlessVoiceDevice::IsRunning() const
{
    return m_running;
}

void HeadlessVoiceDevice::Close()
{
    Stop();
    std::lock_guard<std::mutex> cycle(m_cycleMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_render = nullptr;
    m_input = nullptr;
    m_outputDevice = 0;
    m_inputDevice = 0;
}

bool HeadlessVoiceDevice::RenderInput(float* into, std::uint32_t frames)
{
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
    if (!m_running || frames > kMaxBlockFrames)
    {
        return;
    }
    // Play first: the unit cancels its echo from what it played.
    m_renderBlock.assign(frames, 0.0F);
    RenderBlock block{m_renderBlock.data(), frames, frames, false};
    m_render(block);
    const std::uint32_t delivered = block.silence ? 0 : std::min(block.frames, frames);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_played.insert(m_played.end(), m_renderBlock.begin(), m_renderBlock.begin() + delivered);
        m_played.insert(m_played.end(), frames - delivered, 0.0F);
        FillMicrophone(frames);
    }
    m_inInput = true;
    m_input(frames);
    m_inInput = false;
}

void HeadlessVoiceDevice::FillMicrophone(std::uint32_t frames)
{
    m_captured.assign(frames, 0.0F);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        if (m_playFile)
        {
            if (m_filePosition < m_file.size())
            {
                m_captured[i] = m_file[m_filePosition++];
            }
        }
        else if (m_toneFrequency > 0)
        {
            const double phase = 2 * kVoicePi * m_toneFrequency *
                                 static_cast<double>(m_tonePosition++) / kSampleRate;
            m_captured[i] = m_toneAmplitude * static_cast<float>(std::sin(phase));
        }
    }
}

void HeadlessVoiceDevice::ClockThread()
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopClock)
    {
        const std::uint32_t frames = m_bufferFrames;
        lock.unlock();
        Cycle(frames);
        lock.lock();
        next += std::chrono::microseconds(std::uint64_t(frames) * 1000000 / kSampleRate);
        m_wake.wait_until(lock, next, [this] { return m_stopClock; });
    }
}

}  // namespace klplatform

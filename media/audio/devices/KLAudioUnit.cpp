#include "media/audio/devices/KLAudioUnit.h"

#include <cstring>
#include <shared_mutex>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "platform/audio/MirroredRingBuffer.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

void LogUnitFailure(const wchar_t* operation, const wchar_t* reason)
{
    if (klhelper::GetLogLevel() <= klhelper::LogLevelError)
    {
        klhelper::Log(klhelper::LogFormat(L"%1% - %2%") % operation % reason,
                      klhelper::LogLevelError);
    }
}

// The stand-in device plays what the user settings name (a tone by
// default), so that a running program captures something, and writes what
// its speaker plays where they say.
void ApplyStandInMicrophoneSetting(klplatform::VoiceDevice& device)
{
    auto* standIn = dynamic_cast<klplatform::HeadlessVoiceDevice*>(&device);
    const auto user = klshared::GetUserSettings();
    if (!standIn || !user)
    {
        return;
    }
    const std::wstring source =
        user->GetString(klshared::UserSettingsKeys::MultiMedia_StandInMicrophone);
    std::string error;
    if (!source.empty() && !standIn->SetMicrophoneSource(klhelper::WStringToUtf8(source), &error))
    {
        klhelper::Log(
            klhelper::LogFormat(L"KLAudioUnit: the stand-in microphone cannot play %1%: %2%") %
                source % error,
            klhelper::LogLevelWarning);
    }
    const std::wstring recording =
        user->GetString(klshared::UserSettingsKeys::MultiMedia_StandInSpeakerRecording);
    if (!recording.empty() && !standIn->RecordSpeaker(klhelper::WStringToUtf8(recording), &error))
    {
        klhelper::Log(
            klhelper::LogFormat(L"KLAudioUnit: the stand-in speaker cannot write %1%: %2%") %
                recording % error,
            klhelper::LogLevelWarning);
    }
}

}  // namespace

std::shared_ptr<KLAudioUnit> KLAudioUnit::GetInstance()
{
    static std::mutex instanceMutex;
    static std::weak_ptr<KLAudioUnit> instance;
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto unit = instance.lock();
    if (!unit)
    {
        auto device = klplatform::VoiceDevice::Create();
        ApplyStandInMicrophoneSetting(*device);
        unit = std::make_shared<KLAudioUnit>(std::move(device));
        instance = unit;
    }
    return unit;
}

KLAudioUnit::KLAudioUnit(std::shared_ptr<klplatform::VoiceDevice> device)
    : m_device(std::move(device))
{
}

KLAudioUnit::~KLAudioUnit()
{
    // The device's thread may be inside a handler that reads the ring
    // buffers: it ends before the base releases them.
    if (m_device)
    {
        m_device->Close();
    }
}

bool KLAudioUnit::StartInput()
{
    if (!CreateCaptureBuffer(3 * static_cast<std::uint32_t>(std::max(m_chunkBytes, 0))))
    {
        return false;
    }
    return StartOutput();
}

bool KLAudioUnit::StartOutput()
{
    std::lock_guard<std::mutex> lock(m_startMutex);
    if (IsRunning())
    {
        return true;
    }
    // A unit left half-started by an earlier failure is closed first.
    m_device->Close();
    const std::uint32_t outputId = GetDeviceId(m_outputDevice);
    const std::uint32_t inputId = GetDeviceId(m_inputDevice);
    if (!m_device->SetBufferFrameSize(inputId,
                                      static_cast<std::uint32_t>(std::max(m_chunkSamples, 0))))
    {
        LogUnitFailure(L"AudioObjectSetPropertyData() kAudioDevicePropertyBufferFrameSize",
                       L"kAudioHardwareBadDeviceError");
        return false;
    }
    // A unit not owned by a shared pointer is only reached through `this`.
    const std::weak_ptr<KLAudioUnit> weak = weak_from_this();
    const bool owned = !weak.expired();
    if (!m_device->Open(
            outputId, inputId,
            [this, weak, owned](klplatform::VoiceDevice::RenderBlock& block)
            {
                const auto keep = weak.lock();
                if (owned && !keep)
                {
                    std::memset(block.samples, 0, block.capacityFrames * sizeof(float));
                    block.frames = block.capacityFrames;
                    block.silence = true;
                    return;
                }
                Render(block);
            },
            [this, weak, owned](std::uint32_t frames)
            {
                const auto keep = weak.lock();
                if (!owned || keep)
                {
                    Input(frames);
                }
            }))
    {
        LogUnitFailure(L"AudioUnitSetProperty() kAudioOutputUnitProperty_CurrentDevice",
                       L"kAudioHardwareBadDeviceError");
        return false;
    }
    if (!m_device->Start())
    {
        LogUnitFailure(L"AudioOutputUnitStart()", L"kAudioUnitErr_FailedInitialization");
        return false;
    }
    return true;
}

bool KLAudioUnit::StopInput()
{
    return StopOutput();
}

bool KLAudioUnit::StopOutput()
{
    if (IsRunning())
    {
        m_device->Stop();
    }
    return true;
}

bool KLAudioUnit::IsInputRunning()
{
    return IsRunning();
}

bool KLAudioUnit::IsOutputRunning()
{
    return IsRunning();
}

bool KLAudioUnit::IsRunning() const
{
    return m_device && m_device->IsRunning();
}

void KLAudioUnit::Render(klplatform::VoiceDevice::RenderBlock& block)
{
    // Nothing to play now: a device that plays between its blocks gets the
    // samples through PlaybackReady once the pipeline pushed them, and one
    // that does not pads the block with silence.
    auto silence = [&block]
    {
        std::memset(block.samples, 0, block.capacityFrames * sizeof(float));
        block.frames = 0;
        block.silence = true;
    };
    {
        std::shared_lock<std::shared_mutex> ring(m_ringSwapMutex, std::try_to_lock);
        if (!ring.owns_lock() || !m_playbackBuffer)
        {
            silence();
            return;
        }
    }
    // The request comes first (outside the ring's lock, which the pipeline
    // takes when it pushes): it ticks the playback pipeline, which may push
    // the samples this block then plays, at once or from its own thread.
    const auto request = block.request ? std::atomic_load(&m_dataRequestCallback) : nullptr;
    if (request)
    {
        (*request)(block.capacityFrames * 2);
    }
    std::shared_lock<std::shared_mutex> ring(m_ringSwapMutex, std::try_to_lock);
    if (!ring.owns_lock() || !m_playbackBuffer)
    {
        silence();
        return;
    }
    std::uint32_t available = 0;
    const auto* bytes = m_playbackBuffer->Tail(available);
    const std::uint32_t frames = std::min(block.capacityFrames, available / 2);
    if (frames == 0)
    {
        silence();
        return;
    }
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes + 2 * i, sizeof sample);
        block.samples[i] = static_cast<float>(sample) / 32767.0F;
    }
    block.frames = frames;
    block.silence = false;
    m_playbackBuffer->Consume(frames * 2);
}

void KLAudioUnit::PlaybackReady()
{
    if (m_device)
    {
        m_device->PlaybackReady();
    }
}

void KLAudioUnit::Input(std::uint32_t frames)
{
    std::shared_lock<std::shared_mutex> ring(m_ringSwapMutex, std::try_to_lock);
    if (!ring.owns_lock() || !m_captureBuffer)
    {
        return;
    }
    if (m_renderBuffer.size() < frames)
    {
        m_renderBuffer.resize(frames);
    }
    float* floats = m_renderBuffer.data();
    if (!m_device->RenderInput(floats, frames))
    {
        LogUnitFailure(L"AudioUnitRender()", L"kAudioUnitErr_NoConnection");
        std::memset(floats, 0, m_renderBuffer.size() * sizeof(float));
    }
    // In place: each 16-bit sample fits where its float was read.
    auto* samples = reinterpret_cast<std::int16_t*>(floats);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // Clipped first: a float beyond full scale has no 16-bit value.
        const float value = std::max(-1.0F, std::min(1.0F, floats[i]));
        samples[i] = static_cast<std::int16_t>(value * 32767.0F);
    }
    m_captureBuffer->ProduceBytes(samples, frames * 2);
    const auto chunkBytes = static_cast<std::uint32_t>(m_chunkBytes);
    while (chunkBytes > 0 && m_captureBuffer && m_captureBuffer->FillCount() >= chunkBytes)
    {
        auto frame = std::make_shared<AudioFrameMonoPCMInt16>(
            static_cast<std::int32_t>(m_format.sampleRate), m_chunkSamples);
        frame->SetTimeStamp(klhelper::GetTimeMicroseconds());
        std::uint32_t available = 0;
        const auto* bytes = m_captureBuffer->Tail(available);
        std::memcpy(frame->GetSamples(), bytes,
                    static_cast<std::size_t>(frame->GetSampleCount()) * 2);
        // The frame holds its own copy: the chunk is consumed before the
        // callback, which runs without the ring's lock.
        m_captureBuffer->Consume(chunkBytes);
        if (const auto capture = std::atomic_load(&m_captureCallback))
        {
            ring.unlock();
            (*capture)(frame);
            // A ring being replaced now: the rest waits for the next block.
            if (!ring.try_lock())
            {
                return;
            }
        }
    }
}

}  // namespace klmultimedia

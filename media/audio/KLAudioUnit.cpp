#include "media/audio/KLAudioUnit.h"

#include <cstring>

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "platform/audio/MirroredRingBuffer.h"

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

}  // namespace

std::shared_ptr<KLAudioUnit> KLAudioUnit::GetInstance()
{
    static std::mutex instanceMutex;
    static std::weak_ptr<KLAudioUnit> instance;
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto unit = instance.lock();
    if (!unit)
    {
        unit = std::make_shared<KLAudioUnit>(klplatform::VoiceDevice::Create());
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
    if (!m_device->Open(
            outputId, inputId,
            [this](klplatform::VoiceDevice::RenderBlock& block) { Render(block); },
            [this](std::uint32_t frames) { Input(frames); }))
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
    if (!m_playbackBuffer)
    {
        std::memset(block.samples, 0, block.capacityFrames * sizeof(float));
        block.frames = block.capacityFrames;
        block.silence = true;
        return;
    }
    // The request comes first: it ticks the playback pipeline, which may
    // push the samples this block then plays.
    if (m_dataRequestCallback)
    {
        m_dataRequestCallback(block.capacityFrames * 2);
    }
    std::uint32_t available = 0;
    const auto* bytes = m_playbackBuffer->Tail(available);
    const std::uint32_t frames = std::min(block.capacityFrames, available / 2);
    if (frames == 0)
    {
        std::memset(block.samples, 0, block.capacityFrames * sizeof(float));
        block.frames = block.capacityFrames;
        block.silence = true;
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

void KLAudioUnit::Input(std::uint32_t frames)
{
    if (!m_captureBuffer)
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
        const float value = std::max(-1.0F, std::min(1.0F, floats[i]));
        samples[i] = static_cast<std::int16_t>(value * 32767.0F);
    }
    m_captureBuffer->ProduceBytes(samples, frames * 2);
    const auto chunkBytes = static_cast<std::uint32_t>(m_chunkBytes);
    while (chunkBytes > 0 && m_captureBuffer->FillCount() >= chunkBytes)
    {
        auto frame = std::make_shared<AudioFrameMonoPCMInt16>(
            static_cast<std::int32_t>(m_format.sampleRate), m_chunkSamples);
        frame->SetTimeStamp(klhelper::GetTimeMicroseconds());
        std::uint32_t available = 0;
        const auto* bytes = m_captureBuffer->Tail(available);
        std::memcpy(frame->GetSamples(), bytes,
                    static_cast<std::size_t>(frame->GetSampleCount()) * 2);
        if (m_captureCallback)
        {
            m_captureCallback(frame);
        }
        m_captureBuffer->Consume(chunkBytes);
    }
}

}  // namespace klmultimedia

#include "media/audio/devices/CoreAudioPushAudioBuffer.h"

#include <utility>

#include "core/logging/Logging.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/pipeline/threads/Clock.h"

namespace klmultimedia
{

std::shared_ptr<CoreAudioPushAudioBuffer> CoreAudioPushAudioBuffer::Create(
    const AudioDeviceFormat& format, double chunkMilliseconds, std::shared_ptr<KLAudioUnit> unit)
{
    return std::make_shared<CoreAudioPushAudioBuffer>(
        format, static_cast<std::int32_t>(chunkMilliseconds), std::move(unit));
}

CoreAudioPushAudioBuffer::CoreAudioPushAudioBuffer(const AudioDeviceFormat& format,
                                                   std::int32_t chunkMilliseconds,
                                                   std::shared_ptr<KLAudioUnit> unit)
    : m_chosenUnit(std::move(unit)),
      m_format(format),
      m_chunkMilliseconds(chunkMilliseconds),
      m_chunkFrames(static_cast<std::uint32_t>(std::max(chunkMilliseconds, 0)) * format.sampleRate /
                    1000),
      m_chunkBytes(m_chunkFrames * 2)
{
    SetLogPrefix(L"");
}

CoreAudioPushAudioBuffer::~CoreAudioPushAudioBuffer()
{
    if (m_unit)
    {
        // Stopped first, so that no request follows (one in progress keeps
        // the callback it runs).
        m_unit->StopOutput();
        m_unit->SetDataRequestCallback(nullptr);
    }
}

bool CoreAudioPushAudioBuffer::Start(const AudioDeviceIdentifier& outputDevice,
                                     const AudioDeviceIdentifier& inputDevice)
{
    m_unit = m_chosenUnit ? m_chosenUnit : KLAudioUnit::GetInstance();
    // A weak reference: the unit outlives a buffer that its request would
    // otherwise keep alive for ever.
    std::weak_ptr<CoreAudioPushAudioBuffer> weak = shared_from_this();
    m_unit->SetDataRequestCallback(
        [weak](std::uint32_t bytes)
        {
            if (auto self = weak.lock())
            {
                self->OnDataRequest(bytes);
            }
        });
    m_unit->SetFormat(m_format);
    m_unit->SetChunkSize(static_cast<std::int32_t>(m_chunkBytes));
    m_unit->SetOutputDevice(outputDevice);
    m_unit->SetInputDevice(inputDevice);
    return m_unit->StartOutput();
}

std::uint32_t CoreAudioPushAudioBuffer::GetBufferedSampleCount()
{
    return m_unit ? m_unit->GetPlaybackFill() / 2 : 0;
}

bool CoreAudioPushAudioBuffer::Push(const std::int16_t* samples, std::uint32_t count)
{
    if (!m_unit)
    {
        return false;
    }
    if (m_unit->PushPlaybackSamples(samples, count))
    {
        m_overflowing = false;
        m_unit->PlaybackReady();
        return true;
    }
    // A ring that holds samples but has no room for these is a device that
    // fell behind for a moment: the frame is dropped, as it would play too
    // late anyway, and playback goes on. Only a write that can never
    // succeed (no ring, or a frame larger than an empty ring) fails.
    if (m_unit->GetPlaybackFill() == 0)
    {
        return false;
    }
    ++m_droppedFrames;
    if (!m_overflowing)
    {
        m_overflowing = true;
        klhelper::Log(m_logHeader + L"full, dropping frames until the device catches up",
                      klhelper::LogLevelInfo);
    }
    return true;
}

bool CoreAudioPushAudioBuffer::CreateBuffer(std::uint32_t bytes)
{
    return m_unit && m_unit->CreatePlaybackBuffer(bytes);
}

void CoreAudioPushAudioBuffer::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix;
    m_logHeader = prefix + L"Playback buffer: ";
}

void CoreAudioPushAudioBuffer::OnDataRequest(std::uint32_t bytes)
{
    if (m_chunkBytes == 0)
    {
        return;
    }
    m_pendingBytes += bytes;
    const std::uint32_t count = m_pendingBytes / m_chunkBytes;
    // Ticked also with 0, which emits nothing: the request's arithmetic is
    // the same for every block.
    if (m_clock)
    {
        m_clock->Tick(count);
    }
    m_pendingBytes %= m_chunkBytes;
}

}  // namespace klmultimedia

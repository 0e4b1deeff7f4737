#include "media/audio/devices/KLAudioBase.h"

#include <mutex>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/MirroredRingBuffer.h"

namespace klmultimedia
{

namespace
{

bool MakeRingBuffer(std::shared_mutex& swapMutex,
                    std::unique_ptr<klplatform::MirroredRingBuffer>& ring, std::uint32_t bytes)
{
    {
        std::unique_lock<std::shared_mutex> exclusive(swapMutex);
        ring.reset();
    }
    auto fresh = std::make_unique<klplatform::MirroredRingBuffer>();
    std::string error;
    if (!fresh->Initialise(bytes, &error))
    {
        klhelper::Log(
            klhelper::LogFormat(L"KLAudioBase: ring buffer of %1% bytes not mapped: %2%") % bytes %
                klhelper::Utf8ToWString(error),
            klhelper::LogLevelError);
        return false;
    }
    std::unique_lock<std::shared_mutex> exclusive(swapMutex);
    ring = std::move(fresh);
    return true;
}

}  // namespace

KLAudioBase::KLAudioBase()
    : m_inputDevice(AudioDeviceIdentifier::DefaultInputDevice()),
      m_outputDevice(AudioDeviceIdentifier::DefaultOutputDevice())
{
}

KLAudioBase::~KLAudioBase() = default;

void KLAudioBase::SetChunkSize(std::int32_t bytes)
{
    m_chunkBytes = bytes;
    m_chunkSamples = bytes / 2;
}

void KLAudioBase::SetCaptureCallback(CaptureCallback callback)
{
    std::atomic_store(
        &m_captureCallback,
        callback ? std::make_shared<const CaptureCallback>(std::move(callback)) : nullptr);
}

void KLAudioBase::SetDataRequestCallback(DataRequestCallback callback)
{
    std::atomic_store(
        &m_dataRequestCallback,
        callback ? std::make_shared<const DataRequestCallback>(std::move(callback)) : nullptr);
}

bool KLAudioBase::CreateCaptureBuffer(std::uint32_t bytes)
{
    return MakeRingBuffer(m_ringSwapMutex, m_captureBuffer, bytes);
}

bool KLAudioBase::CreatePlaybackBuffer(std::uint32_t bytes)
{
    return MakeRingBuffer(m_ringSwapMutex, m_playbackBuffer, bytes);
}

bool KLAudioBase::PushPlaybackSamples(const std::int16_t* samples, std::uint32_t count)
{
    std::shared_lock<std::shared_mutex> ring(m_ringSwapMutex);
    if (!m_playbackBuffer || count > UINT32_MAX / 2)
    {
        return false;
    }
    return m_playbackBuffer->ProduceBytes(samples, count * 2);
}

std::uint32_t KLAudioBase::GetPlaybackFill() const
{
    std::shared_lock<std::shared_mutex> ring(m_ringSwapMutex);
    return m_playbackBuffer ? m_playbackBuffer->FillCount() : 0;
}

std::uint32_t KLAudioBase::GetDeviceId(const AudioDeviceIdentifier& device)
{
    auto& hardware = klplatform::AudioHardware::Instance();
    if (device == AudioDeviceIdentifier::DefaultInputDevice())
    {
        return hardware.DefaultDevice(klplatform::AudioDirection::Input);
    }
    if (device == AudioDeviceIdentifier::DefaultOutputDevice())
    {
        return hardware.DefaultDevice(klplatform::AudioDirection::Output);
    }
    if (device.IsNull() || device == AudioDeviceIdentifier::UnknownDevice() ||
        device == AudioDeviceIdentifier::InvalidDevice())
    {
        return 0;
    }
    return hardware.DeviceForUid(device.Text());
}

}  // namespace klmultimedia

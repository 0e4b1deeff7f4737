#include "media/audio/devices/CAudioBuffer.h"

#include <cstring>
#include <mutex>

#include "app/events/NotificationCenter.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/audio/HeadlessOutputQueue.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

void LogQueueFailure(const wchar_t* text, int status)
{
    if (klhelper::GetLogLevel() <= klhelper::LogLevelError)
    {
        klhelper::Log(klhelper::LogFormat(text) % status, klhelper::LogLevelError);
    }
}

}  // namespace

CAudioBuffer::CAudioBuffer(IAudioPlaybackInstance* hub, AudioDeviceIdentifier device,
                           const AudioDeviceFormat& format, std::uint32_t bufferBytes,
                           MainThread mainThread)
    : CAudioOSX(std::move(device), std::move(mainThread)), m_hub(hub)
{
    m_format.sampleRate = format.sampleRate;
    m_format.channels = format.channels;
    m_format.bitsPerChannel = format.bitsPerSample;
    m_bufferBytes = bufferBytes;
}

CAudioBuffer::~CAudioBuffer()
{
    // Before this object's part is gone: no output callback may reach it after.
    Shutdown();
}

void CAudioBuffer::DetachHub()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_hub = nullptr;
}

namespace
{

// The stand-in output queues write what they play where the user settings
// say (read once, at the first queue of the process).
void ApplyStandInOutputRecording()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       const auto user = klshared::GetUserSettings();
                       if (!user)
                       {
                           return;
                       }
                       std::wstring path;
                       try
                       {
                           path = user->GetString(
                               klshared::UserSettingsKeys::MultiMedia_StandInOutputRecording);
                       }
                       catch (const std::exception& error)
                       {
                           klhelper::LogException(
                               L"CAudioBuffer: the output recording setting "
                               L"is not readable",
                               error);
                           return;
                       }
                       std::string error;
                       if (!path.empty() && !klplatform::HeadlessOutputQueue::RecordPlayed(
                                                klhelper::WStringToUtf8(path), &error))
                       {
                           klhelper::Log(klhelper::LogFormat(L"CAudioBuffer: the stand-in output "
                                                             L"cannot write %1%: %2%") %
                                             path % klhelper::Utf8ToWString(error),
                                         klhelper::LogLevelWarning);
                       }
                   });
}

}  // namespace

void CAudioBuffer::StartAudioQueue()
{
    ApplyStandInOutputRecording();
    int status = 0;
    auto queue = klplatform::OutputQueue::Create(
        m_format, [this](klplatform::OutputQueue::Buffer* buffer) { Process(buffer); }, status);
    if (!queue)
    {
        LogQueueFailure(L"CAudioBuffer::startAudioQueue() AudioQueueNewOutput failed %1%", status);
        return;
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue = std::move(queue);
    if (m_deviceUID != AudioDeviceIdentifier::DefaultOutputDevice())
    {
        // A null device: the queue exists but never starts.
        if (m_deviceUID.IsNull())
        {
            return;
        }
        status = m_queue->SetCurrentDevice(m_deviceUID.Text());
        if (status != 0)
        {
            LogQueueFailure(L"CAudioBuffer::initAudioQueue() AudioQueueSetProperty failed %1%",
                            status);
            return;
        }
    }
    EnableLevelMetering();
    for (int i = 0; i < kQueueBuffers; ++i)
    {
        klplatform::OutputQueue::Buffer* buffer = nullptr;
        status = m_queue->AllocateBuffer(m_bufferBytes, buffer);
        if (status != 0)
        {
            LogQueueFailure(L"CAudioBuffer::initAudioQueue() AudioQueueAllocateBuffer failed %1%",
                            status);
            return;
        }
        m_buffers.push_back(buffer);
        buffer->byteSize = m_bufferBytes;
        std::fill(buffer->data.begin(), buffer->data.end(), std::uint8_t{0});
        m_queue->Enqueue(buffer);
    }
    status = m_queue->SetVolume(1.0F);
    if (status != 0)
    {
        LogQueueFailure(L"CAudioBuffer::initAudioQueue() AudioQueueSetParameter failed %1%",
                        status);
        return;
    }
    status = m_queue->Prime();
    if (status != 0)
    {
        LogQueueFailure(L"CAudioBuffer::initAudioQueue() AudioQueuePrime failed %1%", status);
        return;
    }
    status = m_queue->Start();
    if (status != 0)
    {
        LogQueueFailure(L"CAudioBuffer::startAudioQueue() AudioQueueStart failed %1%", status);
    }
}

void CAudioBuffer::Process(klplatform::OutputQueue::Buffer* buffer)
{
    if (!m_running || m_stopping)
    {
        // The buffer leaves circulation.
        klhelper::Log(L"CAudioBuffer::process wenn not Running", klhelper::LogLevelError);
        return;
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    AudioPlaybackRequest request;
    request.instance = m_hub;
    request.samples = buffer->data.data();
    request.reset = 0;
    // The whole buffer every time: a hub that once left it short would
    // otherwise shrink every later request.
    request.byteSize = static_cast<std::uint32_t>(buffer->data.size());
    request.blockCount = 1;
    request.outputLevel = 9;
    if (m_hub)
    {
        m_hub->GetAudioData(request);
    }
    else
    {
        std::fill(buffer->data.begin(), buffer->data.end(), std::uint8_t{0});
    }
    buffer->byteSize =
        std::min<std::uint32_t>(request.byteSize, static_cast<std::uint32_t>(buffer->data.size()));
    UpdateLevel();
    m_queue->Enqueue(buffer);
}

void CAudioBuffer::LevelChanged(float averagePower)
{
    klgui::NotificationCenter::DefaultCenter().Post(AudioDevice::kOutputLevelNotification,
                                                    {{AudioDevice::kLevelKey, averagePower}});
}

}  // namespace klmultimedia

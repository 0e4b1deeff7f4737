#include "media/video/capture/CameraCapture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "app/environment/KLLogging.h"
#include "media/video/capture/CameraFrameProcessing.h"
#include "platform/video/CameraTestPattern.h"

namespace klmultimedia
{

using klplatform::CameraDeviceInfo;
using klplatform::CameraHardware;

namespace
{

// What the capture asks of a device, in the order of preference.
const std::vector<std::uint32_t> kCaptureOutputFormats = {klplatform::kCameraPixelFormatYuvs,
                                                          klplatform::kCameraPixelFormatBgra};

// The frame hand-over, shared with the device's delivery thread: it holds
// no lock of the session, so that a session operation may stop the device
// while a frame is being handed over.
class CaptureDelivery
{
public:
    void SetProcessor(std::shared_ptr<ICameraFrameProcessing> processor)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_processor = std::move(processor);
    }

    void Deliver(const klplatform::CameraFrame& frame)
    {
        std::shared_ptr<ICameraFrameProcessing> processor;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            processor = m_processor;
        }
        CameraImageBuffer buffer;
        buffer.pixelFormat = frame.pixelFormat;
        buffer.width = frame.width;
        buffer.height = frame.height;
        buffer.bytesPerRow = frame.bytesPerRow;
        buffer.baseAddress = frame.data;
        buffer.captureTimeMicroseconds = frame.captureTimeMicroseconds;
        if (processor)
        {
            processor->UpdateVideoFormat(buffer);
        }
        if (!capturedFirstFrame.exchange(true))
        {
            NotifyFirstFrame();
        }
        if (processor && sending)
        {
            processor->ProcessVideoFrame(buffer);
        }
    }

    std::uint64_t AddFirstFrameListener(std::function<void()> listener)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_firstFrameListeners.emplace(++m_lastListener, std::move(listener));
        return m_lastListener;
    }

    void RemoveFirstFrameListener(std::uint64_t token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_firstFrameListeners.erase(token);
    }

    std::atomic<bool> sending{false};
    std::atomic<bool> capturedFirstFrame{false};

private:
    // Outside the lock, so that a listener may add or remove listeners.
    void NotifyFirstFrame()
    {
        std::vector<std::function<void()>> listeners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& entry : m_firstFrameListeners)
            {
                listeners.push_back(entry.second);
            }
        }
        for (const auto& listener : listeners)
        {
            listener();
        }
    }

    std::mutex m_mutex;
    std::shared_ptr<ICameraFrameProcessing> m_processor;
    std::map<std::uint64_t, std::function<void()>> m_firstFrameListeners;
    std::uint64_t m_lastListener = 0;
};

}  // namespace

class CameraCapture::Session : public std::enable_shared_from_this<Session>
{
public:
    explicit Session(CameraHardware& hardware) : m_hardware(hardware) {}

    // The device set and the notices; separate from the constructor, which
    // cannot hand out a weak reference to itself.
    void Init()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& device : m_hardware.Devices())
            {
                if (device.hasVideo)
                {
                    m_devices.push_back(device);
                }
            }
        }
        const std::weak_ptr<Session> weak = weak_from_this();
        m_listenerToken = m_hardware.AddListener(
            [weak](CameraHardware::Change change, const CameraDeviceInfo& device)
            {
                if (const auto self = weak.lock())
                {
                    self->OnDeviceNotice(change, device);
                }
            });
    }

    void Close()
    {
        m_hardware.RemoveListener(m_listenerToken);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        RemoveInputLocked();
    }

    void SetQuality(int quality)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (quality)
        {
            case 0:
            case 1:
                m_width = 640;
                m_height = 480;
                break;
            case 2:
                m_width = 320;
                m_height = 240;
                break;
            default:
                m_width = 0;
                m_height = 0;
                break;
        }
        if (m_input && !m_input->Configure(OutputSettingsLocked()))
        {
            LogAddInputFailedLocked(EINVAL);
        }
    }

    int Width() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_width;
    }

    int Height() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_height;
    }

    void Start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        UpdateCaptureSessionLocked();
    }

    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        UpdateCaptureSessionLocked();
    }

    bool IsRunning() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }

    void SetSending(bool sending)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delivery->sending = sending;
        if (sending && !m_running)
        {
            m_running = true;
            UpdateCaptureSessionLocked();
        }
    }

    bool IsSending() const { return m_delivery->sending; }

    void SetActiveDeviceWithUniqueID(const std::string& uniqueId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        SetActiveDeviceLocked(m_hardware.DeviceWithUniqueId(uniqueId));
    }

    std::optional<CameraDeviceInfo> ActiveDevice() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_activeDevice;
    }

    std::vector<CameraDeviceInfo> Devices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_devices;
    }

    bool CapturedFirstFrame() const { return m_delivery->capturedFirstFrame; }

    std::uint64_t AddFirstFrameListener(std::function<void()> listener)
    {
        return m_delivery->AddFirstFrameListener(std::move(listener));
    }

    void RemoveFirstFrameListener(std::uint64_t token)
    {
        m_delivery->RemoveFirstFrameListener(token);
    }

    void SetFrameProcessor(std::shared_ptr<ICameraFrameProcessing> processor)
    {
        m_delivery->SetProcessor(std::move(processor));
    }

private:
    klplatform::CameraOutputSettings OutputSettingsLocked() const
    {
        return {kCaptureOutputFormats, m_width, m_height};
    }

    // Every change of the active device brings the session's input up to date.
    void SetActiveDeviceLocked(std::optional<CameraDeviceInfo> device)
    {
        m_activeDevice = std::move(device);
        UpdateCaptureSessionLocked();
    }

    void RemoveInputLocked()
    {
        // Destroying the stream stops its delivery and closes the device.
        m_input.reset();
        m_delivery->capturedFirstFrame = false;
    }

    void UpdateCaptureSessionLocked()
    {
        RemoveInputLocked();
        if (!m_activeDevice)
        {
            if (auto fallback = m_hardware.DefaultDevice())
            {
                SetActiveDeviceLocked(std::move(fallback));
            }
            return;
        }
        if (!m_running)
        {
            return;
        }
        const CameraDeviceInfo device = *m_activeDevice;
        if (m_hardware.IsInUse(device.uniqueId))
        {
            KLLogging::SharedInstance()->LogErrorWithFormat(kLogInUse, device.name.c_str());
            return;
        }
        int error = 0;
        auto input = m_hardware.Open(device.uniqueId, &error);
        if (!input)
        {
            KLLogging::SharedInstance()->LogErrorWithFormat(kLogOpenFailed, device.name.c_str(),
                                                            error);
            return;
        }
        const std::shared_ptr<CaptureDelivery> delivery = m_delivery;
        if (!input->Configure(OutputSettingsLocked()) ||
            !input->Start([delivery](const klplatform::CameraFrame& frame)
                          { delivery->Deliver(frame); }))
        {
            KLLogging::SharedInstance()->LogErrorWithFormat(kLogAddInputFailed, device.name.c_str(),
                                                            EINVAL);
            return;
        }
        m_input = std::move(input);
    }

    void LogAddInputFailedLocked(int error)
    {
        const std::string name = m_activeDevice ? m_activeDevice->name : std::string();
        KLLogging::SharedInstance()->LogErrorWithFormat(kLogAddInputFailed, name.c_str(), error);
    }

    void OnDeviceNotice(CameraHardware::Change change, const CameraDeviceInfo& device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = std::find_if(m_devices.begin(), m_devices.end(),
                                        [&](const CameraDeviceInfo& entry)
                                        { return entry.uniqueId == device.uniqueId; });
        if (change == CameraHardware::Change::Connected)
        {
            if (!device.hasVideo)
            {
                return;
            }
            if (known != m_devices.end())
            {
                *known = device;
            }
            else
            {
                m_devices.push_back(device);
            }
            if (!m_activeDevice)
            {
                SetActiveDeviceLocked(device);
            }
            return;
        }
        if (known == m_devices.end())
        {
            return;
        }
        m_devices.erase(known);
        if (m_activeDevice && m_activeDevice->uniqueId == device.uniqueId)
        {
            SetActiveDeviceLocked(m_hardware.DefaultDevice());
        }
    }

    CameraHardware& m_hardware;
    mutable std::mutex m_mutex;
    std::uint64_t m_listenerToken = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_running = false;
    std::optional<CameraDeviceInfo> m_activeDevice;
    std::vector<CameraDeviceInfo> m_devices;
    std::unique_ptr<klplatform::CameraStream> m_input;
    const std::shared_ptr<CaptureDelivery> m_delivery = std::make_shared<CaptureDelivery>();
};

CameraCapture::CameraCapture(CameraHardware& hardware)
    : m_session(std::make_shared<Session>(hardware))
{
    m_session->Init();
}

CameraCapture::~CameraCapture()
{
    m_session->Close();
}

std::unique_ptr<CameraCapture> CameraCapture::Create()
{
    return std::make_unique<CameraCapture>();
}

std::optional<CameraDeviceInfo> CameraCapture::DefaultDevice(CameraHardware& hardware)
{
    return hardware.DefaultDevice();
}

std::size_t CameraCapture::NumberOfDevices(CameraHardware& hardware)
{
    const auto devices = hardware.Devices();
    return static_cast<std::size_t>(std::count_if(devices.begin(), devices.end(),
                                                  [](const CameraDeviceInfo& device)
                                                  { return device.hasVideo; }));
}

bool CameraCapture::IsDeviceAvailable(const std::string& uniqueId, CameraHardware& hardware)
{
    return DeviceWithUniqueID(uniqueId, hardware).has_value();
}

std::optional<CameraDeviceInfo> CameraCapture::DeviceWithUniqueID(const std::string& uniqueId,
                                                                  CameraHardware& hardware)
{
    auto device = hardware.DeviceWithUniqueId(uniqueId);
    if (device && !device->hasVideo)
    {
        return std::nullopt;
    }
    return device;
}

void CameraCapture::SetQuality(int quality)
{
    m_session->SetQuality(quality);
}

int CameraCapture::Width() const
{
    return m_session->Width();
}

int CameraCapture::Height() const
{
    return m_session->Height();
}

void CameraCapture::Start()
{
    m_session->Start();
}

void CameraCapture::Stop()
{
    m_session->Stop();
}

bool CameraCapture::IsRunning() const
{
    return m_session->IsRunning();
}

void CameraCapture::SetSending(bool sending)
{
    m_session->SetSending(sending);
}

bool CameraCapture::IsSending() const
{
    return m_session->IsSending();
}

void CameraCapture::SetActiveDeviceWithUniqueID(const std::string& uniqueId)
{
    m_session->SetActiveDeviceWithUniqueID(uniqueId);
}

std::optional<CameraDeviceInfo> CameraCapture::ActiveDevice() const
{
    return m_session->ActiveDevice();
}

std::vector<CameraDeviceInfo> CameraCapture::Devices() const
{
    return m_session->Devices();
}

bool CameraCapture::CapturedFirstFrame() const
{
    return m_session->CapturedFirstFrame();
}

std::uint64_t CameraCapture::AddFirstFrameListener(std::function<void()> listener)
{
    return m_session->AddFirstFrameListener(std::move(listener));
}

void CameraCapture::RemoveFirstFrameListener(std::uint64_t token)
{
    m_session->RemoveFirstFrameListener(token);
}

void CameraCapture::SetFrameProcessor(std::shared_ptr<ICameraFrameProcessing> processor)
{
    m_session->SetFrameProcessor(std::move(processor));
}

}  // namespace klmultimedia

#include "media/audio/hub/CAudioDriver.h"

#include <future>
#include <vector>

#include "media/audio/devices/AudioDevice.h"
#include "media/audio/hub/CAudioDataHub.h"

namespace klmultimedia
{

std::shared_ptr<CAudioDriver> CAudioDriver::GetInstance()
{
    static std::mutex instanceMutex;
    static std::weak_ptr<CAudioDriver> instance;
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto driver = instance.lock();
    if (!driver)
    {
        driver = std::make_shared<CAudioDriver>();
        instance = driver;
    }
    return driver;
}

CAudioDriver::CAudioDriver(CAudioOSX::MainThread mainThread) : m_mainThread(std::move(mainThread))
{
}

CAudioDriver::~CAudioDriver() = default;

bool CAudioDriver::AddSource(IAudioPlaybackInstance* player, const AudioDeviceFormat& format,
                             std::uint32_t bufferBytes, const AudioDeviceIdentifier& outputDevice)
{
    const AudioDeviceIdentifier device = outputDevice == AudioDeviceIdentifier::UnknownDevice()
                                             ? GetCurrentOutputDevice()
                                             : outputDevice;
    if (format.tag == 0)
    {
        return false;
    }
    std::shared_ptr<CAudioDataHub> hub;
    {
        std::lock_guard<std::mutex> lock(m_hubMutex);
        auto& entry = m_hubs[format];
        if (!entry)
        {
            entry = std::make_shared<CAudioDataHub>(format, m_mainThread);
        }
        hub = entry;
        for (const auto& listener : m_listeners)
        {
            hub->AddListener(listener);
        }
    }
    return hub->AddSource(device, player, format, bufferBytes);
}

void CAudioDriver::RemoveSource(IAudioPlaybackInstance* player)
{
    std::vector<std::shared_ptr<CAudioDataHub>> hubs;
    {
        std::lock_guard<std::mutex> lock(m_hubMutex);
        for (auto entry = m_hubs.begin(); entry != m_hubs.end();)
        {
            hubs.push_back(entry->second);
            entry = entry->second->IsOnlySource(player) ? m_hubs.erase(entry) : std::next(entry);
        }
    }
    for (const auto& hub : hubs)
    {
        hub->RemoveSource(player);
    }
}

void CAudioDriver::StartSource(IAudioPlaybackInstance* player)
{
    std::lock_guard<std::mutex> lock(m_hubMutex);
    for (const auto& entry : m_hubs)
    {
        entry.second->StartPlayback(player);
    }
}

void CAudioDriver::StopSource(IAudioPlaybackInstance* player)
{
    std::lock_guard<std::mutex> lock(m_hubMutex);
    for (const auto& entry : m_hubs)
    {
        entry.second->StopPlayback(player);
    }
}

void CAudioDriver::SelectDevices(const AudioDeviceIdentifier& inputDevice,
                                 const AudioDeviceIdentifier& outputDevice,
                                 std::int32_t deviceGroup)
{
    m_devicesSelected(outputDevice, inputDevice);
    std::vector<std::shared_ptr<CAudioDataHub>> moved;
    bool noHubs = false;
    VoiceSenderDevices voiceSender;
    {
        std::lock_guard<std::mutex> lock(m_hubMutex);
        noHubs = m_hubs.empty();
        bool outputChanged = noHubs;
        bool inputChanged = noHubs;
        for (const auto& entry : m_hubs)
        {
            if (entry.first.tag != deviceGroup)
            {
                continue;
            }
            outputChanged = outputChanged || entry.second->GetOutputDevice() != outputDevice;
            inputChanged = inputChanged || entry.second->GetInputDevice() != inputDevice;
            // Once one hub differs, every later hub of the group moves too.
            if (outputChanged || inputChanged)
            {
                moved.push_back(entry.second);
            }
        }
        voiceSender = m_voiceSenderDevices;
    }
    for (const auto& hub : moved)
    {
        hub->SetOutputDevice(outputDevice);
    }
    for (const auto& hub : moved)
    {
        hub->SetInputDevice(inputDevice);
    }
    if ((!moved.empty() || noHubs) && voiceSender)
    {
        voiceSender(inputDevice, outputDevice);
    }
}

boost::signals2::connection CAudioDriver::ConnectDevicesSelected(
    const DevicesSelectedSignal::slot_type& slot)
{
    return m_devicesSelected.connect(slot, boost::signals2::at_back);
}

void CAudioDriver::SetVoiceSenderDevices(VoiceSenderDevices setter)
{
    std::lock_guard<std::mutex> lock(m_hubMutex);
    m_voiceSenderDevices = std::move(setter);
}

void CAudioDriver::AddListener(const std::weak_ptr<IAudioPlaybackListener>& listener)
{
    std::lock_guard<std::mutex> lock(m_hubMutex);
    m_listeners.insert(listener);
}

AudioDeviceIdentifier CAudioDriver::QueryOnMainThread(
    const std::function<AudioDeviceIdentifier()>& query)
{
    if (m_mainThread.isMainThread())
    {
        return query();
    }
    std::promise<AudioDeviceIdentifier> answer;
    m_mainThread.post([&] { answer.set_value(query()); });
    return answer.get_future().get();
}

AudioDeviceIdentifier CAudioDriver::GetCurrentInputDevice()
{
    return QueryOnMainThread(
        []
        {
            const std::string uid = AudioDevice::CurrentInputDevice()->GetSelectedDeviceUUID();
            return uid.empty() ? AudioDeviceIdentifier() : AudioDeviceIdentifier(uid);
        });
}

AudioDeviceIdentifier CAudioDriver::GetCurrentOutputDevice()
{
    return QueryOnMainThread(
        []
        {
            const auto model = AudioDevice::CurrentOutputDevice();
            const std::string uid =
                model->AudioDeviceUUIDForAudioDeviceName(model->GetSelectedDeviceName());
            return uid.empty() ? AudioDeviceIdentifier::InvalidDevice()
                               : AudioDeviceIdentifier(uid);
        });
}

std::shared_ptr<CAudioDataHub> CAudioDriver::GetHub(const AudioDeviceFormat& format) const
{
    std::lock_guard<std::mutex> lock(m_hubMutex);
    const auto found = m_hubs.find(format);
    return found == m_hubs.end() ? nullptr : found->second;
}

}  // namespace klmultimedia

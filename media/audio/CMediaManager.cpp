#include "media/audio/CMediaManager.h"

#include <algorithm>
#include <string>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "media/audio/devices/AudioDevice.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/sender/VoiceSender.h"

namespace klmultimedia
{

namespace
{

// The process-wide manager: only a weak reference, so that it goes with its
// last holder. Every access takes the mutex, the first lock attempt too: a
// weak pointer read while another thread assigns it is a data race.
std::mutex g_instanceMutex;
std::weak_ptr<CMediaManager> g_instance;

}  // namespace

std::shared_ptr<CMediaManager> CMediaManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (auto existing = g_instance.lock())
    {
        return existing;
    }
    std::shared_ptr<CMediaManager> created(new CMediaManager());
    g_instance = created;
    return created;
}

std::shared_ptr<CMediaManager> CMediaManager::GetExistingInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance.lock();
}

CMediaManager::~CMediaManager()
{
    std::shared_ptr<VoiceSender> sender;
    {
        std::lock_guard<std::mutex> lock(m_senderMutex);
        sender = m_voiceSender.lock();
    }
    if (sender)
    {
        sender->Terminate();
    }
}

bool CMediaManager::IsChannelActiveInAnySession(std::uint32_t channels)
{
    return !ListSessionsWithChannels(channels).empty();
}

void CMediaManager::SetVoiceSender(const std::weak_ptr<VoiceSender>& sender)
{
    std::lock_guard<std::mutex> lock(m_senderMutex);
    m_voiceSender = sender;
}

void CMediaManager::DispatchCallback(const CallbackDescriptor& descriptor)
{
    std::vector<std::shared_ptr<HandleEntry>> entries;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        entries = m_entries;
    }
    for (const auto& entry : entries)
    {
        Callback callback;
        {
            std::lock_guard<std::mutex> lock(entry->mutex);
            callback = entry->callback;
        }
        if (callback)
        {
            callback(descriptor);
        }
    }
    PostAudioLevelNotification(descriptor);
}

void CMediaManager::PostCallback(const CallbackDescriptor& descriptor)
{
    std::shared_ptr<CMediaManager> self = shared_from_this();
    MainThreadPoster()([self = std::move(self), descriptor]
                       { self->DispatchCallback(descriptor); });
}

void CMediaManager::PostAudioLevelNotification(const CallbackDescriptor& descriptor)
{
    const char* name = nullptr;
    if (descriptor.kind == CallbackDescriptor::KindInputLevel)
    {
        name = AudioDevice::kInputLevelNotification;
    }
    else if (descriptor.kind == CallbackDescriptor::KindOutputLevel)
    {
        name = AudioDevice::kOutputLevelNotification;
    }
    if (name)
    {
        klgui::NotificationCenter::DefaultCenter().Post(
            name, {{AudioDevice::kLevelKey, descriptor.floatValue}});
    }
}

void CMediaManager::AddEntry(const std::shared_ptr<HandleEntry>& entry)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_entries.push_back(entry);
}

void CMediaManager::RemoveEntry(const std::shared_ptr<HandleEntry>& entry)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    const auto found = std::find(m_entries.begin(), m_entries.end(), entry);
    if (found != m_entries.end())
    {
        m_entries.erase(found);
    }
}

}  // namespace klmultimedia

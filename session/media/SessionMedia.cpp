#include "session/media/SessionMedia.h"

#include <utility>

#include "core/logging/Logging.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{

namespace
{
std::mutex g_servicesMutex;
MediaServices g_services;
}  // namespace

void MultiMediaChannels::EnsureChannel(const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[participant];
}

bool MultiMediaChannels::HasChannel(const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.count(participant) != 0;
}

std::shared_ptr<IVideoChannel> MultiMediaChannels::GetVideoChannel(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(participant);
    return found == m_entries.end() ? nullptr : found->second.video;
}

void MultiMediaChannels::SetVideoChannel(const klhelper::ParticipantIdentifier& participant,
                                         std::shared_ptr<IVideoChannel> channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[participant].video = std::move(channel);
}

void MultiMediaChannels::RemoveChannel(const klhelper::ParticipantIdentifier& participant)
{
    std::shared_ptr<IVideoChannel> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(participant);
    if (found != m_entries.end())
    {
        released = std::move(found->second.video);
        m_entries.erase(found);
    }
}

void MultiMediaChannels::RemoveAll()
{
    std::map<klhelper::ParticipantIdentifier, Entry> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    released.swap(m_entries);
}

void MultiMediaChannels::ResetVideoChannel(const klhelper::ParticipantIdentifier& participant,
                                           std::uint8_t flags)
{
    if ((flags & kVideo) == 0)
    {
        return;
    }
    std::shared_ptr<IVideoChannel> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(participant);
        if (found == m_entries.end())
        {
            return;
        }
        released = std::move(found->second.video);
    }
    klhelper::Log(L"SCB: Reset Vid Channel!", klhelper::LogLevelInfo);
}

void MultiMediaChannels::SetActiveChannels(
    std::uint32_t channels, const std::weak_ptr<klgui::CServerClientBaseGUI>& session)
{
    if ((m_activeChannels & kVideo) == 0 && (channels & kVideo) != 0)
    {
        const MediaServices services = GetMediaServices();
        if (const auto tracker = services.qualityTracker)
        {
            tracker->ResetAll();
            tracker->SetVideoActive(session, true);
        }
        const auto owner = session.lock();
        if (services.camera && owner)
        {
            services.camera->SendEncoderParameters(owner->GetPseudoSocket());
        }
    }
    m_activeChannels = channels;
}

std::size_t MultiMediaChannels::GetChannelCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

void SetMediaServices(const MediaServices& services)
{
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    g_services = services;
}

MediaServices GetMediaServices()
{
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    return g_services;
}

}  // namespace klmultimedia

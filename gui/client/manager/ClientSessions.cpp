#include "gui/client/manager/ClientSessions.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "core/threads/CThread.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/media/SessionMedia.h"

namespace klgui
{
namespace
{
// Bit 3 of the partner's capability bits.
constexpr std::uint32_t kScreensAsStreamsOnly = 0x08;
}  // namespace

std::shared_ptr<CClient> ClientSessions::CreateSession(
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& param, bool directionChange)
{
    std::shared_ptr<CClient> client = CClient::Create(param);
    // The controller of a direction change continues a running session: the
    // partner already knows this side is up.
    client->SetSkipStartCommand(directionChange);
    client->AttachPseudoSocket(socket, directionChange);
    client->SetRemovedCallback([this](const std::shared_ptr<CClient>& closed) { Forget(closed); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.push_back(client);
    }
    client->StartParticipantManager();
    // The partner's computer sound: the receiver follows the session's
    // streams from now on and stays disabled until the user switches it on.
    if (const auto remoteAudio = klmultimedia::GetMediaServices().remoteAudioReceivers)
    {
        client->SetRemoteAudioReceiver(remoteAudio(client));
    }
    client->Init();
    // Screen sessions show the partner's screen from the start: a remote
    // screen without a stream takes the partner's screen commands until the
    // participant lists name its stream (unless the partner announces that
    // its screens come as streams only).
    const std::uint32_t mode = param->GetConnectionMode();
    if ((mode == klshared::kRemoteControlConnection || mode == klshared::kMeetingConnection ||
         mode == klshared::kRemoteSupportConnection) &&
        (param->incomingSession.partnerCapabilities & kScreensAsStreamsOnly) == 0 &&
        client->GetRemoteDesktops().empty())
    {
        client->CreateRemoteDesktop(0, klhelper::InvalidParticipantIdentifier, mode);
    }
    client->StartThread();
    return client;
}

void ClientSessions::InstallInto(SessionManagerClient& manager)
{
    manager.SetClientSessionFactory(
        [](const std::shared_ptr<klshared::CPseudoSocket>& socket,
           const std::shared_ptr<klshared::CConnectParam>& param, bool directionChange)
        { ClientSessions::GetInstance()->CreateSession(socket, param, directionChange); });
    manager.SetSessionList([] { return ClientSessions::GetInstance()->GetSessions(); });
}

std::vector<std::shared_ptr<CClient>> ClientSessions::GetSessions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions;
}

std::shared_ptr<CClient> ClientSessions::FindSession(std::uint32_t sessionID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [sessionID](const auto& client)
                                    { return client->GetSessionID() == sessionID; });
    return found == m_sessions.end() ? nullptr : *found;
}

void ClientSessions::StopAll()
{
    for (const auto& client : GetSessions())
    {
        client->Stop(true);
        client->WaitForThreadEnd();
    }
    // A controller whose thread ended before without ending it (a presenting
    // meeting goes on from the incoming side) is still listed: it ends here,
    // while what it uses is still there.
    for (const auto& client : GetSessions())
    {
        Forget(client);
    }
    std::vector<std::shared_ptr<klhelper::CThread>> ending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ending.swap(m_endingThreads);
    }
    for (const auto& thread : ending)
    {
        thread->Join();
    }
}

void ClientSessions::Forget(const std::shared_ptr<CClient>& client)
{
    std::shared_ptr<CClient> released;
    // Threads that ended are let go of outside the lock (each is joined).
    std::vector<std::shared_ptr<klhelper::CThread>> ended;
    const std::shared_ptr<klhelper::CThread> thread = client->GetThread();
    // Conference information kept for a session that ended goes with it.
    if (const auto manager = SessionManagerClient::Peek())
    {
        manager->TakePendingConferenceInfo(client->GetSessionID());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find(m_sessions.begin(), m_sessions.end(), client);
        if (found != m_sessions.end())
        {
            released = std::move(*found);
            m_sessions.erase(found);
        }
        const auto running = std::stable_partition(
            m_endingThreads.begin(), m_endingThreads.end(),
            [](const auto& held) { return !held->WaitForEnd(std::chrono::milliseconds(0)); });
        std::move(running, m_endingThreads.end(), std::back_inserter(ended));
        m_endingThreads.erase(running, m_endingThreads.end());
        if (released && thread)
        {
            m_endingThreads.push_back(thread);
        }
    }
    if (released)
    {
        m_sessionGone(released->GetSessionID());
    }
}

boost::signals2::connection ClientSessions::ConnectSessionGone(
    std::function<void(std::uint32_t)> slot)
{
    return m_sessionGone.connect(std::move(slot));
}

}  // namespace klgui

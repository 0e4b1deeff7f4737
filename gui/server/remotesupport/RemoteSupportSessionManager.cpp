#include "gui/server/remotesupport/RemoteSupportSessionManager.h"

#include <algorithm>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"
#include "ipc/InterProcessBase.h"
#include "session/channel/CPseudoSocket.h"
#include "session/participants/CParticipantManager.h"

namespace klremotesupport
{
namespace
{

constexpr int kMeetingClass = 6;
constexpr std::uint32_t kInterfaceProcess = 2;

}  // namespace

IpcRemoteSupportSessionCommandHandler::IpcRemoteSupportSessionCommandHandler(
    std::weak_ptr<IFindRemoteSupportSession> registry)
    : m_registry(std::move(registry))
{
}

bool IpcRemoteSupportSessionCommandHandler::HandleCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const auto registry = m_registry.lock();
    if (!registry)
    {
        return false;
    }
    const auto session = registry->FindSession(
        static_cast<std::int32_t>(command->GetParamUInt(klhelper::ipclink::ParamSessionId).second));
    if (!session)
    {
        return false;
    }
    if (const auto participants = session->GetParticipantManager())
    {
        participants->Received_MeetingCommand(command);
    }
    return true;
}

void IpcRemoteSupportSessionCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kMeetingClass][klinterprocessbase::PriorityDefault] = {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18};
}

std::shared_ptr<RemoteSupportSessionManager> RemoteSupportSessionManager::GetInstance()
{
    static std::once_flag once;
    // Never destroyed: a session still listed at exit would otherwise end
    // after the I/O service its timers run on.
    static std::shared_ptr<RemoteSupportSessionManager>* instance = nullptr;
    std::call_once(once,
                   []
                   {
                       instance = new std::shared_ptr<RemoteSupportSessionManager>(
                           std::make_shared<RemoteSupportSessionManager>());
                       (*instance)->RegisterIpcHandler();
                   });
    return *instance;
}

void RemoteSupportSessionManager::RegisterIpcHandler()
{
    const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    if (!endpoint || endpoint->GetOwnProcessType() != kInterfaceProcess)
    {
        return;
    }
    std::shared_ptr<IpcRemoteSupportSessionCommandHandler> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_handler)
        {
            return;
        }
        m_handler = std::make_shared<IpcRemoteSupportSessionCommandHandler>(
            std::weak_ptr<IFindRemoteSupportSession>(shared_from_this()));
        handler = m_handler;
    }
    klinterprocessbase::IpcCommandHandlerBase::RegisterForCommands(handler, endpoint);
}

bool RemoteSupportSessionManager::HasIpcHandler() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handler != nullptr;
}

void RemoteSupportSessionManager::AddSession(const std::shared_ptr<CRemoteSupportSession>& session)
{
    if (!session)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.push_back(session);
}

void RemoteSupportSessionManager::RemoveSession(
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    std::shared_ptr<CRemoteSupportSession> removed;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_sessions.begin(), m_sessions.end(), session);
    if (found != m_sessions.end())
    {
        removed = *found;
        m_sessions.erase(found);
    }
}

std::shared_ptr<CRemoteSupportSession> RemoteSupportSessionManager::FindSession(
    std::int32_t sessionID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sessionID == -1)
    {
        return m_sessions.empty() ? nullptr : m_sessions.front();
    }
    for (const auto& session : m_sessions)
    {
        const auto socket = session->GetPseudoSocket();
        if (socket && static_cast<std::int32_t>(socket->GetSocketID()) == sessionID)
        {
            return session;
        }
    }
    return nullptr;
}

}  // namespace klremotesupport

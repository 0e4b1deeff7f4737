#include "gui/client/ipc/ServerClientBaseCommandDispatcher.h"

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBase.h"

namespace klgui
{
namespace
{
// Meeting types 1 to 18 without 12, which the meeting network keeps to
// itself.
constexpr std::uint8_t kFirstMeetingType = 1;
constexpr std::uint8_t kLastMeetingType = 18;
constexpr std::uint8_t kUnusedMeetingType = 12;
}  // namespace

std::shared_ptr<ServerClientBaseCommandDispatcher> ServerClientBaseCommandDispatcher::Create(
    const std::shared_ptr<klshared::ISessionManager>& manager, int priority,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    auto handler = std::make_shared<ServerClientBaseCommandDispatcher>(manager, priority);
    RegisterForCommands(handler, endpoint);
    return handler;
}

ServerClientBaseCommandDispatcher::ServerClientBaseCommandDispatcher(
    std::weak_ptr<klshared::ISessionManager> manager, int priority)
    : m_manager(std::move(manager)), m_priority(priority)
{
}

void ServerClientBaseCommandDispatcher::GetCommands(klinterprocessbase::CommandMap& commands)
{
    klinterprocessbase::CommandTypeSet& types =
        commands[klhelper::ipclink::ClassMeeting][m_priority];
    for (std::uint8_t type = kFirstMeetingType; type <= kLastMeetingType; ++type)
    {
        if (type != kUnusedMeetingType)
        {
            types.insert(type);
        }
    }
}

bool ServerClientBaseCommandDispatcher::HandleCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto manager = m_manager.lock();
    if (!manager)
    {
        return false;
    }
    const auto session = manager->FindServerClientBase(
        command->GetParamUInt(klhelper::ipclink::ParamSessionId).second);
    return session && session->HandleIpcCommand(command);
}

}  // namespace klgui

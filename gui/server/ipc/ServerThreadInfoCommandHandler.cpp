#include "gui/server/ipc/ServerThreadInfoCommandHandler.h"

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBase.h"

namespace klgui
{

std::shared_ptr<ServerThreadInfoCommandHandler> ServerThreadInfoCommandHandler::Create(
    const std::shared_ptr<klshared::IFindServerClientBase>& sessions,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    auto handler = std::make_shared<ServerThreadInfoCommandHandler>(sessions);
    RegisterForCommands(handler, endpoint);
    return handler;
}

ServerThreadInfoCommandHandler::ServerThreadInfoCommandHandler(
    std::weak_ptr<klshared::IFindServerClientBase> sessions)
    : m_sessions(std::move(sessions))
{
}

void ServerThreadInfoCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassSessionManager][klinterprocessbase::PriorityDefault] = {
        14, 15, 25, 29};
}

bool ServerThreadInfoCommandHandler::HandleCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto sessions = m_sessions.lock();
    if (!sessions)
    {
        return false;
    }
    const auto session = sessions->FindServerClientBase(
        command->GetParamUInt(klhelper::ipclink::ParamSessionId).second);
    return session && session->HandleIpcCommand(command);
}

}  // namespace klgui

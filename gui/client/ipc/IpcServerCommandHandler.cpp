#include "gui/client/ipc/IpcServerCommandHandler.h"

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"

namespace klgui
{
namespace
{
constexpr std::uint8_t kSessionInfoCommandType = klhelper::sessiontraffic::kType;
}  // namespace

std::shared_ptr<IpcServerCommandHandler> IpcServerCommandHandler::Create(
    const std::shared_ptr<klshared::ISessionManager>& manager,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    SessionHandlerEnvironment environment)
{
    auto handler = std::make_shared<IpcServerCommandHandler>(
        std::make_shared<IpcClientServerBaseCommandHandlerImpl>(manager, std::move(environment)));
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcServerCommandHandler::IpcServerCommandHandler(
    std::shared_ptr<IpcClientServerBaseCommandHandlerImpl> impl)
    : m_impl(std::move(impl))
{
}

void IpcServerCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassSessionManager][klinterprocessbase::PriorityDefault] = {
        kSessionInfoCommandType};
}

bool IpcServerCommandHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (command->GetCommandType() != kSessionInfoCommandType ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
            klhelper::ipclink::ClassSessionManager)
    {
        return false;
    }
    return m_impl->UpdateSessionInfo(*command);
}

}  // namespace klgui

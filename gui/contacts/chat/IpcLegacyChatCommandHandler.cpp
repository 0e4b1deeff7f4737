#include "gui/contacts/chat/IpcLegacyChatCommandHandler.h"

#include <utility>

#include "core/errors/CException.h"
#include "core/io/IDispatcher.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "gui/contacts/chat/ReceiveLegacyChatCommands.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace
{

bool IsChatSubType(const klhelper::BCommand& command)
{
    using namespace LegacyChatCommand;
    const auto subType = command.GetParamInt(kParamSubType);
    const std::int32_t value = subType.first == 4 ? subType.second : 0;
    return value == kReceivedMessage || value == kReceivedInvite || value == kReceivedJoin ||
           value == kReceivedFullList || value == kReceivedLeave;
}

}  // namespace

std::shared_ptr<IpcLegacyChatCommandHandler> IpcLegacyChatCommandHandler::Create(
    std::weak_ptr<ReceiveLegacyChatCommands> receiver,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    std::weak_ptr<klclientbase::IDispatcher> dispatcher)
{
    if (!endpoint)
    {
        return nullptr;
    }
    auto handler = std::shared_ptr<IpcLegacyChatCommandHandler>(
        new IpcLegacyChatCommandHandler(std::move(receiver), std::move(dispatcher)));
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcLegacyChatCommandHandler::IpcLegacyChatCommandHandler(
    std::weak_ptr<ReceiveLegacyChatCommands> receiver,
    std::weak_ptr<klclientbase::IDispatcher> dispatcher)
    : m_forward([receiver = std::move(receiver)](const klhelper::BCommand& command)
                { ReceiveLegacyChatCommands::Forward(receiver, command); }),
      m_dispatcher(std::move(dispatcher))
{
}

void IpcLegacyChatCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[LegacyChatCommand::kCommandClass][klinterprocessbase::PriorityDefault] = {
        LegacyChatCommand::kCommandType};
}

bool IpcLegacyChatCommandHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const auto dispatcher = m_dispatcher.lock();
    if (!dispatcher)
    {
        klhelper::Log(L"IpcLegacyChatCommandHandler::HandleIpcCommand:: dispatcher is null",
                      klhelper::LogLevelError);
        return false;
    }
    if (!IsChatSubType(*command))
    {
        return false;
    }
    dispatcher->Post([self = shared_from_this(), copy = klhelper::BCommand(*command)]
                     { self->Deliver(copy); });
    return true;
}

void IpcLegacyChatCommandHandler::Deliver(const klhelper::BCommand& command) const
{
    // ProcessCommand drops a malformed command itself; this guards the
    // main thread against whatever else of the decoder throws.
    try
    {
        m_forward(command);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(
            L"IpcLegacyChatCommandHandler::HandleIpcCommand: malformed command "
            L"dropped: " +
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelCritical);
    }
}

}  // namespace ChatLogic
}  // namespace klguibackend

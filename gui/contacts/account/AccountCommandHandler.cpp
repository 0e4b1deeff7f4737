#include "gui/contacts/account/AccountCommandHandler.h"

#include <utility>

#include "core/io/IDispatcher.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "ipc/InterProcessBase.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

constexpr std::uint8_t kParamType99Data = 93;

}  // namespace

std::shared_ptr<AccountCommandHandler> AccountCommandHandler::Create(
    std::shared_ptr<klclientbase::IDispatcher> dispatcher)
{
    return Create(klinterprocessbase::InterProcessBase::GetEndpoint(), std::move(dispatcher));
}

std::shared_ptr<AccountCommandHandler> AccountCommandHandler::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    std::shared_ptr<klclientbase::IDispatcher> dispatcher)
{
    if (!endpoint)
    {
        return nullptr;
    }
    auto handler = std::make_shared<AccountCommandHandler>(std::move(dispatcher));
    RegisterForCommands(handler, endpoint);
    return handler;
}

AccountCommandHandler::AccountCommandHandler(std::shared_ptr<klclientbase::IDispatcher> dispatcher)
    : m_dispatcher(std::move(dispatcher))
{
}

void AccountCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassBuddy][klinterprocessbase::PriorityDefault] = {kType99,
                                                                                    kType106};
}

bool AccountCommandHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!m_dispatcher)
    {
        return false;
    }
    m_dispatcher->Post([self = shared_from_this(), command] { self->Deliver(*command); });
    return true;
}

void AccountCommandHandler::Deliver(const klhelper::BCommand& command) const
{
    switch (command.GetCommandType())
    {
        case kType106:
            if (m_type106Handler)
            {
                m_type106Handler();
            }
            break;
        case kType99:
            if (m_type99Handler)
            {
                m_type99Handler(command.GetParam(kParamType99Data));
            }
            break;
        default:
            break;
    }
}

}  // namespace Detail
}  // namespace klguibackend

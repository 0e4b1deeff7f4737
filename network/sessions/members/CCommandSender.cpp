#include "network/sessions/members/CCommandSender.h"

#include "core/wire/CCommand.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{

void CCommandSender::SendCommand(const klhelper::CCommand& command, int priority)
{
    SendCommand(command, nullptr, nullptr, priority);
}

void CCommandSender::SendCommand(const klhelper::CCommand& command, Completion sent,
                                 Completion acknowledged, int priority)
{
    const auto& setup = GetSession().setup;
    const auto transport = setup ? setup->remoteSession.lock() : nullptr;
    if (!transport)
    {
        return;
    }
    transport->PostCmd(command, std::move(sent), std::move(acknowledged),
                       static_cast<std::uint32_t>(priority));
}

}  // namespace klnetwork

#include "network/sessions/members/CCommandSender.h"

#include "core/wire/CCommand.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{

void CCommandSender::SendCommand(const klhelper::CCommand& command, int priority)
{
    const auto& setup = GetSession().setup;
    const auto transport = setup ? setup->remoteSession.lock() : nullptr;
    if (!transport)
    {
        return;
    }
    transport->PostCmd(command, nullptr, nullptr, static_cast<std::uint32_t>(priority));
}

}  // namespace klnetwork

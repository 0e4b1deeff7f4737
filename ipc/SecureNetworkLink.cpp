#include "ipc/SecureNetworkLink.h"

#include "core/wire/BCommand.h"
#include "ipc/InterProcessBase.h"

namespace klgui
{

SecureNetworkLink::SecureNetworkLink(std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint)
    : m_endpoint(std::move(endpoint))
{
}

std::uint32_t SecureNetworkLink::SendCommand(const klhelper::BCommand& command,
                                             std::uint32_t destinationMask)
{
    const auto endpoint = m_endpoint.lock();
    if (!endpoint)
    {
        return 0;
    }
    // The endpoint numbers the command it sends (parameter 255); the relay
    // keeps its own record untouched.
    klhelper::BCommand copy(command);
    return endpoint->SendCommand(copy, destinationMask);
}

}  // namespace klgui

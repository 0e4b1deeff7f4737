#pragma once

#include <cstdint>
#include <memory>

#include "session/securenetwork/SecureNetworkIpcEndpoint.h"

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klgui
{

// Lets the interface's secure-channel relay send through the IPC endpoint
// without keeping it alive: a send after the endpoint is gone is refused (0).
// Any thread.
class SecureNetworkLink : public klshared::ISecureNetworkIpcEndpoint
{
public:
    explicit SecureNetworkLink(std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint);

    std::uint32_t SendCommand(const klhelper::BCommand& command,
                              std::uint32_t destinationMask) override;

private:
    const std::weak_ptr<klinterprocessbase::InterProcessBase> m_endpoint;
};

}  // namespace klgui

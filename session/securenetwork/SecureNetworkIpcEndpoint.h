#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// What the interface's secure-channel relay uses of the interface's IPC
// endpoint: sending a command to the processes of a type mask. The IPC
// layer's endpoint implements it and installs itself for its lifetime; it
// calls the relay's OnLinkDropped when the link to the network side drops.
class ISecureNetworkIpcEndpoint
{
public:
    virtual ~ISecureNetworkIpcEndpoint() = default;
    // The command ID it was sent under (parameter 255, set when missing);
    // 0 when the endpoint refused it.
    virtual std::uint32_t SendCommand(const klhelper::BCommand& command,
                                      std::uint32_t destinationMask) = 0;
};

// The process-wide endpoint (held weakly); empty when there is none. Any
// thread.
std::shared_ptr<ISecureNetworkIpcEndpoint> GetSecureNetworkIpcEndpoint();
void SetSecureNetworkIpcEndpoint(const std::shared_ptr<ISecureNetworkIpcEndpoint>& endpoint);

}  // namespace klshared

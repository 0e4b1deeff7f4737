#include "session/securenetwork/SecureNetworkIpcEndpoint.h"

#include <mutex>

namespace klshared
{

namespace
{
std::mutex g_endpointMutex;
std::weak_ptr<ISecureNetworkIpcEndpoint> g_endpoint;
}  // namespace

std::shared_ptr<ISecureNetworkIpcEndpoint> GetSecureNetworkIpcEndpoint()
{
    std::lock_guard<std::mutex> lock(g_endpointMutex);
    return g_endpoint.lock();
}

void SetSecureNetworkIpcEndpoint(const std::shared_ptr<ISecureNetworkIpcEndpoint>& endpoint)
{
    std::lock_guard<std::mutex> lock(g_endpointMutex);
    g_endpoint = endpoint;
}

}  // namespace klshared

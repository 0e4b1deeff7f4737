#include "network/keepalive/channel/IKeepAliveChannelOwner.h"

#include <mutex>

namespace klnetwork
{
namespace
{
std::mutex g_ownerMutex;
std::shared_ptr<IKeepAliveChannelOwner> g_owner;
}  // namespace

std::shared_ptr<IKeepAliveChannelOwner> GetKeepAliveChannelOwner()
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    return g_owner;
}

void SetKeepAliveChannelOwner(std::shared_ptr<IKeepAliveChannelOwner> owner)
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    g_owner = std::move(owner);
}

}  // namespace klnetwork

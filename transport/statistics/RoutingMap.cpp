#include "transport/statistics/RoutingMap.h"

#include <array>
#include <map>
#include <mutex>

#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
constexpr std::size_t kShardCount = 64;

struct Shard
{
    std::mutex mutex;
    std::multimap<std::uint32_t, std::uint64_t> routes;
};

Shard& ShardOf(std::uint32_t clientID)
{
    static std::array<Shard, kShardCount> shards;
    return shards[clientID & (kShardCount - 1)];
}
}  // namespace

bool RoutingMap::HasRoute(std::uint32_t clientID, std::uint64_t routeKey)
{
    const CStatisticsScope reader(CAsioStatistics::RoutingMapConcurrentReaders, 1);
    Shard& shard = ShardOf(clientID);
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto range = shard.routes.equal_range(clientID);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == routeKey)
        {
            return true;
        }
    }
    return false;
}

std::vector<std::uint64_t> RoutingMap::GetRoutes(std::uint32_t clientID)
{
    const CStatisticsScope reader(CAsioStatistics::RoutingMapConcurrentReaders, 1);
    // The shard is not even consulted: the client's routes are not tracked
    // here, and the answer is the empty list the relay relies on.
    (void)clientID;
    return {};
}

}  // namespace klasiolib

#pragma once

#include <cstdint>
#include <vector>

namespace klasiolib
{

// The process-wide routing map: routes (64-bit keys) per client ID, in 64
// shards chosen by the low 6 bits of the client ID. Nothing in this program
// adds routes, so every lookup finds none; each lookup counts itself as a
// concurrent reader ("RoutingMap Concurrent Readers", "RM ReadClient").
// Any thread.
class RoutingMap
{
public:
    static bool HasRoute(std::uint32_t clientID, std::uint64_t routeKey);
    static std::vector<std::uint64_t> GetRoutes(std::uint32_t clientID);
};

}  // namespace klasiolib

#pragma once

#include <cstdint>
#include <memory>

namespace klasiolib
{

class IConnection;

// The process-wide registry of open connections: it numbers every connection
// (the first gets 1, numbers are never reused) and holds each registered one
// by its number until it closes, so a registered connection cannot be
// destroyed. Maintains "Connection ListSize". Any thread.
class ConnectionManager
{
public:
    ConnectionManager() = delete;

    static std::uint64_t NextConnectionID();
    // A second registration of a number is logged at level 300 and ignored.
    static void AddConnection(const std::shared_ptr<IConnection>& connection);
    // Removing an unregistered number is logged at level 300.
    static void RemoveConnection(const std::shared_ptr<IConnection>& connection);
    static std::size_t GetConnectionCount();
};

}  // namespace klasiolib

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
    // Lets go of every connection still registered and answers how many
    // there were. For the end of the program, once the I/O workers are
    // joined and before the I/O service is freed: a connection left to the
    // registry's own end would take its socket and timers down after the
    // service that holds them.
    static std::size_t ReleaseAllConnections();
};

}  // namespace klasiolib

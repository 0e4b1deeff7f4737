#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace klplatform
{

// Follows the kernel's IPv4 default route, the way out of the machine: a
// netlink socket subscribed to the routing table's changes, and a dump of
// the main table to tell whether a default route is there now. This is
// the reachability of the machine's default route as the network watchdog
// needs it.
//
// Wait belongs to one thread at a time (the watchdog's); Wake and Interrupt
// may be called from any thread.
class DefaultRouteWatch
{
public:
    enum class WaitResult
    {
        RouteChanged,  // the IPv4 routing tables changed
        Woken,         // Wake was called
        Interrupted,   // Interrupt was called (and every later Wait returns this)
        Failed         // the socket failed; `error` holds the system error number
    };

    // Null when netlink cannot be opened; `error` then holds the system
    // error number.
    static std::unique_ptr<DefaultRouteWatch> Create(int& error);

    virtual ~DefaultRouteWatch() = default;

    // Whether the main table holds an IPv4 default route now (a unicast
    // route with prefix length 0). False when the dump fails.
    virtual bool HasDefaultRoute() = 0;
    // Blocks until one of the results happens.
    virtual WaitResult Wait(int& error) = 0;
    virtual void Wake() = 0;
    virtual void Interrupt() = 0;
};

// Reads one buffer of a netlink route dump: sets `defaultRoute` when it
// holds an IPv4 unicast route of the main table with prefix length 0, and
// `done` at the end of the dump (or an error message). Messages that do
// not fit the buffer end the reading. Kept apart so that it can be tested
// on made-up buffers.
void ReadRouteDump(const std::uint8_t* buffer, std::size_t length, std::uint32_t sequence,
                   bool& defaultRoute, bool& done);

}  // namespace klplatform

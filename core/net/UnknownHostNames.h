#pragma once

#include <chrono>
#include <string>

namespace klhelper
{

// The host names whose lookup failed a moment ago. A client that retries
// every few seconds (the keep-alive client towards a master whose name does
// not resolve, say) then fails at once instead of starting a lookup thread
// and a DNS exchange each time: a failed name stays failed for
// kRememberFor, and everything is forgotten when the network changes (the
// network watchdog's route watch). Numeric addresses are never looked up,
// so they are never kept.
//
// Any thread; one mutex guards the table.
class UnknownHostNames
{
public:
    using Clock = std::chrono::steady_clock;

    // Long enough to spare a retry loop of 3 s most of its lookups, short
    // enough that a name the DNS learns without a change of this machine's
    // network is seen within half a minute.
    static constexpr std::chrono::seconds kRememberFor{30};

    static void Remember(const std::string& host, Clock::time_point now = Clock::now());
    // Whether the name failed less than kRememberFor before `now`.
    static bool IsRemembered(const std::string& host, Clock::time_point now = Clock::now());
    static void ForgetAll();
};

}  // namespace klhelper

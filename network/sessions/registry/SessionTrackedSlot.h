#pragma once

#include <memory>
#include <utility>

#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

// Wraps a member's slot so that it runs only while its session lives and
// holds the session for the call; once the session has gone the slot does
// nothing and answers false (a filter slot then takes nothing over). A
// session that no shared pointer owns is not tracked: the slot always runs.
//
// Signals2's own tracking does the same but allocates its hold on the
// session at every emission, and these signals see every command of the
// session.
//
// Threads: the wrapper may run on any thread the signal is emitted on.
template <typename Function>
auto TrackedBySession(KLSessionInformation& session, Function function)
{
    std::weak_ptr<KLSessionInformation> owner = session.weak_from_this();
    const bool tracked = !owner.expired();
    return [owner = std::move(owner), tracked, function = std::move(function)](auto&&... arguments)
    {
        const std::shared_ptr<KLSessionInformation> hold = owner.lock();
        if (tracked && !hold)
        {
            return decltype(function(std::forward<decltype(arguments)>(arguments)...))();
        }
        return function(std::forward<decltype(arguments)>(arguments)...);
    };
}

}  // namespace klnetwork

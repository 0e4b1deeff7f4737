#pragma once

#include <functional>
#include <memory>

namespace kldatatransceiver
{

// The owner callback of transmitters, receive buffers and file writers: a
// weak reference to the owner and a plain function. For each event the
// owner is locked and the function is called with the result, which is
// empty once the owner is gone; the function then does nothing.
template <typename Event, typename Owner>
std::function<void(const Event&)> MakeOwnerCallback(const std::weak_ptr<Owner>& owner,
                                                    void (*function)(const std::shared_ptr<Owner>&,
                                                                     const Event&))
{
    return [owner, function](const Event& event) { function(owner.lock(), event); };
}

}  // namespace kldatatransceiver

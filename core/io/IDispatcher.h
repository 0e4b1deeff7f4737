#pragma once

#include <functional>

namespace klclientbase
{

// Hands work to the thread that owns a back-end object's results (the
// interface's main thread). Back-end objects (account, contact list) take one
// so that they deliver on that thread without knowing the interface layer.
class IDispatcher
{
public:
    IDispatcher() = default;
    IDispatcher(const IDispatcher&) = delete;
    IDispatcher& operator=(const IDispatcher&) = delete;

    // Queues `function` to run later on the dispatcher's thread. Any thread.
    virtual void Post(const std::function<void()>& function) = 0;
    virtual ~IDispatcher() = default;
};

}  // namespace klclientbase

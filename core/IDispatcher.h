#pragma once

#include <functional>

namespace klclientbase
{

// Where back-end objects deliver their results: the interface hands them a
// dispatcher that runs the work on its main thread.
class IDispatcher
{
public:
    IDispatcher() = default;
    IDispatcher(const IDispatcher&) = delete;
    IDispatcher& operator=(const IDispatcher&) = delete;

    virtual void Post(const std::function<void()>& work) = 0;
    virtual ~IDispatcher() = default;
};

}  // namespace klclientbase

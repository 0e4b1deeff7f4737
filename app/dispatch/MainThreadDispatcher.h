#pragma once

#include <functional>
#include <memory>

#include "core/io/IDispatcher.h"

namespace klgui
{

// The interface's dispatcher for back-end objects: posts their work to the
// main thread through the process-wide MainThreadCall. Any thread.
class MainThreadDispatcher : public klclientbase::IDispatcher
{
public:
    // The process-wide instance, made by the first call (concurrent first
    // calls make one) and kept until the process exits.
    static std::shared_ptr<MainThreadDispatcher> GetInstance();

    MainThreadDispatcher() = default;
    ~MainThreadDispatcher() override;

    // Queues the function on the main thread; it always runs later, also
    // when posted from the main thread. Without a MainThreadCall (before the
    // start-up and after the shutdown) the function is dropped and an error
    // logged.
    void Post(const std::function<void()>& function) override;
};

}  // namespace klgui

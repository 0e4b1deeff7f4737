#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klencrypt
{

// One request of the secure channel whose answer comes later (a new machine
// certificate, a revocation check): any number of callbacks wait for its one
// outcome, a bool. A callback that connects after the outcome arrived is
// called at once with it. The outcome is delivered exactly once; a request
// destroyed while pending delivers false.
//
// Threads: Complete and Connect may be called from any thread. Callbacks run
// on the thread that calls Complete (or Connect), never under the lock; they
// must not let exceptions out (an exception is logged and dropped).
class SecureNetworkRequest
{
public:
    using Callback = std::function<void(bool)>;

    SecureNetworkRequest();
    ~SecureNetworkRequest();
    SecureNetworkRequest(const SecureNetworkRequest&) = delete;
    SecureNetworkRequest& operator=(const SecureNetworkRequest&) = delete;

    // Delivers the outcome once; later calls do nothing.
    void Complete(bool outcome);
    // The callback's connection, or an empty connection when it was called
    // at once because the request is complete.
    boost::signals2::connection Connect(Callback callback);

private:
    struct Signal;

    std::mutex m_mutex;
    bool m_result = false;
    std::shared_ptr<Signal> m_signal;
};

}  // namespace klencrypt

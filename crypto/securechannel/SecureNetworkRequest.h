#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <boost/signals2/connection.hpp>

namespace klencrypt
{

// A request of the secure channel whose one outcome (a bool) arrives later:
// a new machine certificate, a revocation check. Any number of callbacks wait
// for it; each runs exactly once with the outcome, also when it connects after
// the outcome arrived (then at once, in the connecting thread). A request
// destroyed before it completed completes with false.
//
// Threads: any. Callbacks run on the thread that completes (or connects),
// never under the request's mutex. Held through shared pointers by the
// requester and the pending operation.
class SecureNetworkRequest
{
public:
    using Callback = std::function<void(bool)>;

    SecureNetworkRequest();
    ~SecureNetworkRequest();
    SecureNetworkRequest(const SecureNetworkRequest&) = delete;
    SecureNetworkRequest& operator=(const SecureNetworkRequest&) = delete;

    // The first call stores the outcome and runs every connected callback;
    // later calls do nothing.
    void Complete(bool outcome);
    // The callback's connection while the request is pending; after it
    // completed the callback runs at once and the connection is empty.
    boost::signals2::connection Connect(const Callback& callback);

    bool IsCompleted() const;

private:
    class Signal;

    mutable std::mutex m_mutex;
    bool m_result = false;
    std::shared_ptr<Signal> m_signal;
};

}  // namespace klencrypt

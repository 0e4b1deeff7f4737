#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include <boost/system/error_code.hpp>

#include "core/threads/RetryHandle.h"

namespace klhelper
{

class BCommand;

// Keeps every request that is being sent with retries alive and reachable,
// so that Stop can cancel all of them at once, and forgets each when its
// handle completes. Derived classes add the send operation, in this order:
// return when stopped; wrap the caller's completion with
// WrapCompletionHandler; create the handle with the wrapped completion;
// AddPending; start the handle.
//
// Threads: any thread may start requests and call Stop; handles may finish
// on any thread. The set is touched only under the mutex, and the caller's
// completion handler always runs with the mutex released. A handle released
// by Stop or by the destructor completes with the "RCommand" "Cancel" error.
// Must be owned by a shared pointer.
class RetryLogic : public std::enable_shared_from_this<RetryLogic>
{
public:
    using CompletionHandler =
        std::function<void(const boost::system::error_code&, const BCommand&)>;

    RetryLogic();
    virtual ~RetryLogic();
    RetryLogic(const RetryLogic&) = delete;
    RetryLogic& operator=(const RetryLogic&) = delete;

    // Final: later requests are dropped and every pending handle released.
    void Stop();
    bool IsStopped() const { return m_stopped; }

    // The completion for a retry handle: it removes the handle from the set
    // (while this object exists) and then calls `handler` unless it is
    // empty. Throws std::bad_weak_ptr when this object is not owned by a
    // shared pointer.
    RetryHandle::Completion WrapCompletionHandler(CompletionHandler handler);
    // Keeps the handle alive until it completes; nothing when stopped.
    void AddPending(const std::shared_ptr<RetryHandle>& handle);
    std::size_t GetPendingCount() const;

private:
    void RemovePending(const std::shared_ptr<RetryHandle>& handle);

    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_mutex;
    std::set<std::shared_ptr<RetryHandle>, std::owner_less<std::shared_ptr<RetryHandle>>> m_pending;
};

}  // namespace klhelper

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/dispatch/CTimedCallbackBase.h"
#include "core/threads/CEvent.h"

namespace klhelper
{
class CThread;
}

namespace klclientbase
{

// The registry of pending answers, by (group, command ID). Each registered
// callback ends with exactly one outcome: taken out by the receiver of the
// answer (Take), timed out (OnTimeout on the registry's thread "TimedCallback",
// started by the first registration), cancelled (OnCancel: by Stop, by a
// later registration under the same key, or by CancelCommandCallbacks), or
// removed without notice on request (Remove).
//
// Every operation may be called from any thread. No callback is notified with
// the registry's lock held, so handlers may register and take entries. Stop
// must not be called from a time-out handler (the thread cannot join itself).
// Deadlines run on the monotonic clock.
class CTimedCallback
{
public:
    using Key = std::pair<std::int32_t, std::int32_t>;  // group, command ID
    using CallbackPointer = std::shared_ptr<CTimedCallbackBase>;
    using GroupEntry = std::pair<CallbackPointer, std::int32_t>;  // callback, command ID
    using Match = std::function<bool(const CTimedCallbackBase&)>;

    CTimedCallback();
    // Ends the thread without notifying the entries still pending; owners
    // Stop the registry first.
    ~CTimedCallback();
    CTimedCallback(const CTimedCallback&) = delete;
    CTimedCallback& operator=(const CTimedCallback&) = delete;

    // Registers `callback` with a time-out in seconds (0: none; negative:
    // expires on the thread's next pass) and yields its key. An entry pending
    // under the same key is replaced and cancelled. After Stop, and for an
    // empty callback, nothing is registered: the callback is cancelled at
    // once and the zero key (0, 0) is the result.
    Key Add(std::int32_t group, std::int32_t commandId, CallbackPointer callback,
            std::int32_t timeoutSeconds);
    // Takes the entry out; the caller delivers its outcome. Empty when absent.
    CallbackPointer Take(std::int32_t group, std::int32_t commandId);
    // Erases the entry without notifying it.
    void Remove(std::int32_t group, std::int32_t commandId);
    // The pending entries of the group in command-ID order; they stay.
    std::vector<GroupEntry> GetGroup(std::int32_t group) const;
    // Takes out, in one step, the entries of the group that `match` accepts,
    // in command-ID order; `match` runs with the lock held and must not call
    // the registry.
    std::vector<GroupEntry> TakeGroupIf(std::int32_t group, const Match& match);
    // Cancels every pending entry before it returns, ends and joins the
    // thread, and refuses later registrations. Later calls do nothing more.
    void Stop();

private:
    static constexpr std::int32_t kWakeUp = 1;
    static constexpr std::int32_t kStop = 4;

    void Run();
    void StartThreadLocked();

    mutable std::mutex m_mutex;
    std::map<Key, CallbackPointer> m_entries;
    bool m_stopped = false;
    std::shared_ptr<klhelper::CThread> m_thread;
    klhelper::CEvent m_wakeUp{true};
    // Held while Stop joins, so that every Stop returns after the thread ended.
    std::mutex m_joinMutex;
};

// The process-wide registry (the keep-alive client's answers and every other
// user without a registry of its own).
CTimedCallback& GetProcessTimedCallbacks();

}  // namespace klclientbase

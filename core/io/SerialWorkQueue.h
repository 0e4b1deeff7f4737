#pragma once

#include <functional>
#include <memory>
#include <string>

namespace klhelper
{

// A queue of work with a thread of its own: handlers run one at a time, in
// the order they were posted, on that thread. For work that takes long
// enough (image conversion, encoding) to hold up the I/O worker, whose
// handlers share one thread across the program.
//
// Any thread may post. Destruction runs what is still queued, then joins the
// thread; posting after destruction began is not allowed. A handler may
// release the last holder of the queue: the thread is then handed over as
// CThread describes. A handler that throws is logged and the queue goes on.
class SerialWorkQueue
{
public:
    // `threadName` names the thread in the log.
    explicit SerialWorkQueue(std::wstring threadName);
    ~SerialWorkQueue();
    SerialWorkQueue(const SerialWorkQueue&) = delete;
    SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

    // Queues the handler; it never runs inside this call.
    void Post(std::function<void()> handler);
    bool RunningInThisThread() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace klhelper

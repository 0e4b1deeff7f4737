#include "core/io/SerialWorkQueue.h"

#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"

namespace klhelper
{

struct SerialWorkQueue::State
{
    explicit State(std::wstring name) : threadName(std::move(name)), guard(service.get_executor())
    {
    }

    const std::wstring threadName;
    boost::asio::io_context service{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::unique_ptr<CThread> thread;
};

SerialWorkQueue::SerialWorkQueue(std::wstring threadName)
    : m_state(std::make_shared<State>(std::move(threadName)))
{
    // The thread holds the state until its loop has returned, so that a
    // queue released by one of its own handlers still runs the rest.
    m_state->thread = std::make_unique<CThread>(
        [state = m_state]() mutable
        {
            LogThreadName(state->threadName);
            RunIOServiceUntilDone(state->service, state->threadName);
            // The last holder frees the state (and its CThread) here, on this
            // thread, which CThread allows.
            state.reset();
        });
    m_state->thread->Start();
}

SerialWorkQueue::~SerialWorkQueue()
{
    // Without the guard the run loop returns once the queue is empty.
    m_state->guard.reset();
    if (!m_state->thread->IsOwnThread())
    {
        m_state->thread->Join();
    }
}

void SerialWorkQueue::Post(std::function<void()> handler)
{
    boost::asio::post(m_state->service, std::move(handler));
}

bool SerialWorkQueue::RunningInThisThread() const
{
    return m_state->thread && m_state->thread->IsOwnThread();
}

}  // namespace klhelper

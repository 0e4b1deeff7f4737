#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/errors/CException.h"

// Sends a message (a member function of the target with its arguments) to an
// object on the main thread:
//
//   InvokeOnMainThread(window).ForwardInvocation(&Window::SetTitle, title);
//
// The grabber records the message, bound to its target, in Invocation().
// With ForwardInvokesOnMainThread() it also performs it on the main thread:
// with WaitUntilDone() the sender blocks until it ran (inline on the main
// thread); without, the message is queued (also from the main thread) and the
// arguments are kept, copied, until it has run. A sender that does not wait
// gets no result; a waiting one gets its exceptions. Throws
// klhelper::CException when there is no MainThreadCall to perform it.
//
// A grabber belongs to the sending thread.
template <typename Target>
class KLInvocationGrabber
{
public:
    using Invocation = std::function<void()>;

    KLInvocationGrabber() = default;

    KLInvocationGrabber& PrepareWithInvocationTarget(std::shared_ptr<Target> target)
    {
        m_target = std::move(target);
        return *this;
    }

    const std::shared_ptr<Target>& GetTarget() const { return m_target; }
    void SetTarget(std::shared_ptr<Target> target) { m_target = std::move(target); }
    const Invocation& GetInvocation() const { return m_invocation; }
    bool ForwardInvokesOnMainThread() const { return m_forwardInvokesOnMainThread; }
    void SetForwardInvokesOnMainThread(bool forward) { m_forwardInvokesOnMainThread = forward; }
    bool WaitUntilDone() const { return m_waitUntilDone; }
    void SetWaitUntilDone(bool wait) { m_waitUntilDone = wait; }

    template <typename Method, typename... Arguments>
    void ForwardInvocation(Method method, Arguments&&... arguments)
    {
        auto bound = std::bind(method, m_target, std::forward<Arguments>(arguments)...);
        m_invocation = [bound]() mutable { bound(); };
        if (!m_forwardInvokesOnMainThread)
        {
            return;
        }
        const std::shared_ptr<MainThreadCall> mainThreadCall = GetMainThreadCall();
        if (!mainThreadCall)
        {
            throw klhelper::CException(
                "KLInvocationGrabber::ForwardInvocation(): there is no main thread call");
        }
        if (m_waitUntilDone)
        {
            mainThreadCall->Call(m_invocation);
        }
        else
        {
            mainThreadCall->PostAsync(m_invocation);
        }
    }

private:
    std::shared_ptr<Target> m_target;
    Invocation m_invocation;
    bool m_forwardInvokesOnMainThread = false;
    bool m_waitUntilDone = false;
};

// A grabber that forwards to `target` on the main thread, waiting or not.
template <typename Target>
KLInvocationGrabber<Target> InvokeOnMainThreadAndWaitUntilDone(std::shared_ptr<Target> target,
                                                               bool wait)
{
    KLInvocationGrabber<Target> grabber;
    grabber.SetForwardInvokesOnMainThread(true);
    grabber.SetWaitUntilDone(wait);
    grabber.PrepareWithInvocationTarget(std::move(target));
    return grabber;
}

template <typename Target>
KLInvocationGrabber<Target> InvokeOnMainThread(std::shared_ptr<Target> target)
{
    return InvokeOnMainThreadAndWaitUntilDone(std::move(target), false);
}

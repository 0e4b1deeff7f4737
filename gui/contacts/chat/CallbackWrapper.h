#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "core/io/IDispatcher.h"
#include "core/logging/Logging.h"

namespace klguibackend
{

// Kinds of one-shot result callbacks; the chat operations use the standard
// one with a StandardResultCode.
enum CallbackType : int
{
    CallbackTypeStandard = 0
};

// The result of a chat operation.
enum StandardResultCode : int
{
    StandardResultSuccess = 0,
    StandardResultFailure = 1
};

// A result callback that runs at most once, on its dispatcher, and only
// while its trackee (the object whose lifetime bounds it, such as a chat
// window) lives. Held by shared reference; the operation that reports
// through it keeps a copy until it has called Call.
//
// Threads: Call may come from any thread, also twice at once: the first
// call takes the callback under the wrapper's lock, later ones only log.
// The callback never runs inside Call; it runs on the dispatcher's thread,
// and not at all when the trackee has gone by then. It may release the
// wrapper.
template <CallbackType Type, typename Result>
class CallbackWrapper
{
public:
    using Callback = std::function<void(Result)>;

    static std::shared_ptr<CallbackWrapper> Create(
        Callback callback, std::weak_ptr<klclientbase::IDispatcher> dispatcher,
        std::weak_ptr<void> trackee)
    {
        return std::shared_ptr<CallbackWrapper>(
            new CallbackWrapper(std::move(callback), std::move(dispatcher), std::move(trackee)));
    }

    CallbackWrapper(const CallbackWrapper&) = delete;
    CallbackWrapper& operator=(const CallbackWrapper&) = delete;

    // Posts the callback with `result` to the dispatcher; nothing (logged)
    // when the trackee or the dispatcher is gone or the callback was used.
    void Call(Result result)
    {
        if (!m_trackee.lock())
        {
            klhelper::Log(L"CallbackWrapper::Call: trackee is null", klhelper::LogLevelError);
            return;
        }
        const std::shared_ptr<klclientbase::IDispatcher> dispatcher = m_dispatcher.lock();
        if (!dispatcher)
        {
            klhelper::Log(L"CallbackWrapper::Call: dispatcher is null", klhelper::LogLevelError);
            return;
        }
        Callback callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            callback = std::move(m_callback);
            m_callback = nullptr;
        }
        if (!callback)
        {
            klhelper::Log(L"CallbackWrapper::Call: callback is null", klhelper::LogLevelError);
            return;
        }
        // The trackee is looked at again where the callback runs: it may have
        // gone while the task waited, and the callback may refer to it.
        dispatcher->Post(
            [callback = std::move(callback), trackee = m_trackee, result]
            {
                const std::shared_ptr<void> alive = trackee.lock();
                if (!alive)
                {
                    klhelper::Log(L"CallbackWrapper::Call: trackee is null",
                                  klhelper::LogLevelError);
                    return;
                }
                callback(result);
            });
    }

private:
    CallbackWrapper(Callback callback, std::weak_ptr<klclientbase::IDispatcher> dispatcher,
                    std::weak_ptr<void> trackee)
        : m_callback(std::move(callback)),
          m_dispatcher(std::move(dispatcher)),
          m_trackee(std::move(trackee))
    {
    }

    std::mutex m_mutex;  // guards m_callback
    Callback m_callback;
    const std::weak_ptr<klclientbase::IDispatcher> m_dispatcher;
    const std::weak_ptr<void> m_trackee;
};

// The wrapper of every chat operation.
using StandardCallbackWrapper = CallbackWrapper<CallbackTypeStandard, StandardResultCode>;

}  // namespace klguibackend

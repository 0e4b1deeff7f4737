#pragma once

#include <pulse/thread-mainloop.h>

namespace klplatform
{

// Holds the sound server main loop's lock for a scope, except on the main
// loop's own thread (a stream's callback, a handler), which holds it already.
class PulseLoopLock
{
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop)
        : m_loop(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop)
    {
        if (m_loop)
        {
            pa_threaded_mainloop_lock(m_loop);
        }
    }
    ~PulseLoopLock()
    {
        if (m_loop)
        {
            pa_threaded_mainloop_unlock(m_loop);
        }
    }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

}  // namespace klplatform

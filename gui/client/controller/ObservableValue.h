#pragma once

#include <atomic>

#include <boost/signals2/signal.hpp>

namespace klgui
{

// A value followed by its change signal, as the remote-control window
// observes the controller's state: Set stores the value and then raises the
// signal with (old, new), also when both are equal.
//
// Threads: written by one thread at a time (the session's client thread or
// the main thread), read from any thread; the value is a single word. The
// signal runs its slots on the writing thread.
template <typename T>
class ObservableValue
{
public:
    using Signal = boost::signals2::signal<void(const T& old, const T& now)>;

    explicit ObservableValue(T initial) : m_value(initial) {}

    T Get() const { return m_value.load(); }
    void Set(const T& value)
    {
        const T old = m_value.exchange(value);
        m_changed(old, value);
    }
    Signal& Changed() { return m_changed; }

private:
    std::atomic<T> m_value;
    Signal m_changed;
};

}  // namespace klgui

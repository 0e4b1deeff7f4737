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
    // Connects the slot at the back; with `deliverNow` it is then called at
    // once with the current value as old and new.
    boost::signals2::connection Connect(const typename Signal::slot_type& slot, bool deliverNow)
    {
        boost::signals2::connection connection = m_changed.connect(slot);
        if (deliverNow)
        {
            const T now = Get();
            slot(now, now);
        }
        return connection;
    }

private:
    std::atomic<T> m_value;
    Signal m_changed;
};

}  // namespace klgui

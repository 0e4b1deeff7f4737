#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "gui/mainwindow/timers/GuiTimerSource.h"

namespace kltest
{

// A timer source on a manual clock: Advance runs, on the calling thread and
// in deadline order, every timer that is due and still live.
class ManualTimerSource : public klgui::GuiTimerSource
{
public:
    std::unique_ptr<klgui::GuiTimer> Start(std::chrono::milliseconds delay,
                                           Function function) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto id = ++m_lastId;
        m_pending.emplace(std::make_pair(m_now + delay, id), std::move(function));
        return std::make_unique<Timer>(*this, std::make_pair(m_now + delay, id));
    }

    std::chrono::milliseconds Now() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

    void Advance(std::chrono::milliseconds step)
    {
        std::chrono::milliseconds until;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            until = m_now + step;
        }
        for (;;)
        {
            Function due;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto first = m_pending.begin();
                if (first == m_pending.end() || first->first.first > until)
                {
                    m_now = until;
                    return;
                }
                m_now = first->first.first;
                due = std::move(first->second);
                m_pending.erase(first);
            }
            due();
        }
    }

    std::size_t Pending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending.size();
    }

private:
    using Key = std::pair<std::chrono::milliseconds, unsigned>;

    class Timer : public klgui::GuiTimer
    {
    public:
        Timer(ManualTimerSource& source, Key key) : m_source(source), m_key(key) {}
        ~Timer() override { Cancel(); }
        void Cancel() override
        {
            std::lock_guard<std::mutex> lock(m_source.m_mutex);
            m_source.m_pending.erase(m_key);
        }

    private:
        ManualTimerSource& m_source;
        Key m_key;
    };

    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};
    unsigned m_lastId = 0;
    std::map<Key, Function> m_pending;
};

}  // namespace kltest

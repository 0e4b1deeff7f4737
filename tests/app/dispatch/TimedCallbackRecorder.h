#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/CBCommandCallback.h"

namespace kltest
{

// Collects the outcomes that command callbacks deliver, with the command type
// and the thread, and lets a test wait for them.
class TimedCallbackRecorder
{
public:
    using Result = klclientbase::CBCommandCallback::ECallbackResult;

    struct Outcome
    {
        std::string name;
        Result result;
        std::uint8_t commandType;
        std::thread::id thread;
    };

    std::shared_ptr<klclientbase::CBCommandCallback> Make(const std::string& name,
                                                          std::uint32_t destinationMask = 0)
    {
        return std::make_shared<klclientbase::CBCommandCallback>(
            [this, name](const klhelper::BCommand& command, Result result)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_outcomes.push_back(
                    {name, result, command.GetCommandType(), std::this_thread::get_id()});
                m_changed.notify_all();
            },
            destinationMask);
    }

    // Waits at most five seconds for `count` outcomes in all.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_outcomes.size() >= count; });
    }

    std::vector<Outcome> Outcomes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcomes;
    }

    // "name:result" for each outcome, in order.
    std::vector<std::string> Summary() const
    {
        std::vector<std::string> summary;
        for (const Outcome& outcome : Outcomes())
        {
            summary.push_back(outcome.name + ":" + std::to_string(outcome.result));
        }
        return summary;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Outcome> m_outcomes;
};

}  // namespace kltest

#include "tests/support/transport/HandlerCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace kltest
{

HandlerCounter::~HandlerCounter()
{
    Verify();
}

HandlerCounter::Handler HandlerCounter::Make(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->entries.emplace(name, Entry());
    }
    std::weak_ptr<State> weak = m_state;
    return [weak, name](const boost::system::error_code& error)
    {
        const auto state = weak.lock();
        if (!state)
        {
            ADD_FAILURE() << "handler " << name << " ran after its counter was gone";
            return;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        Entry& entry = state->entries[name];
        if (entry.count == 0)
        {
            state->order.push_back(name);
        }
        ++entry.count;
        entry.error = error;
    };
}

int HandlerCounter::Count(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto found = m_state->entries.find(name);
    return found == m_state->entries.end() ? 0 : found->second.count;
}

boost::system::error_code HandlerCounter::Error(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto found = m_state->entries.find(name);
    return found == m_state->entries.end() ? boost::system::error_code() : found->second.error;
}

std::vector<std::string> HandlerCounter::Order() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->order;
}

bool HandlerCounter::WaitForAll(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            bool all = true;
            for (const auto& [name, entry] : m_state->entries)
            {
                all = all && entry.count > 0;
            }
            if (all)
            {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool HandlerCounter::WaitFor(const std::string& name, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Count(name) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void HandlerCounter::Verify() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (const auto& [name, entry] : m_state->entries)
    {
        if (entry.count != 1)
        {
            ADD_FAILURE() << "handler " << name << " ran " << entry.count << " times";
        }
    }
}

}  // namespace kltest

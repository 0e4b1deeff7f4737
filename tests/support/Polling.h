#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kltest
{

// How long a test waits for something that should happen soon: long, so that
// a loaded machine does not make a test fail, and only ever spent on failure.
constexpr auto kPatience = std::chrono::seconds(20);

// Polls `condition` every millisecond until it holds (true) or `limit` has
// passed (false).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kltest

#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

namespace kltest
{

// Hands out named completion handlers and fails the test (when it is
// destroyed, or at Verify) for every handler that ran other than exactly
// once. Records each call's error and the order of the calls. Any thread.
class HandlerCounter
{
public:
    using Handler = std::function<void(const boost::system::error_code&)>;

    HandlerCounter() = default;
    ~HandlerCounter();
    HandlerCounter(const HandlerCounter&) = delete;
    HandlerCounter& operator=(const HandlerCounter&) = delete;

    Handler Make(const std::string& name);
    int Count(const std::string& name) const;
    boost::system::error_code Error(const std::string& name) const;
    // Names in the order of their first call.
    std::vector<std::string> Order() const;
    // Waits until every handler made so far ran at least once.
    bool WaitForAll(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool WaitFor(const std::string& name,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Adds a test failure for each handler not called exactly once.
    void Verify() const;

private:
    struct Entry
    {
        int count = 0;
        boost::system::error_code error;
    };
    struct State
    {
        mutable std::mutex mutex;
        std::map<std::string, Entry> entries;
        std::vector<std::string> order;
    };

    const std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace kltest

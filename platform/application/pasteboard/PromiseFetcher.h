#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/application/pasteboard/Pasteboard.h"

namespace klplatform
{

// Asks promises of a pasteboard on threads of its own, so that a reader
// that must not block long (the desktop's GUI thread answering another
// application's paste) waits a bounded time and goes on: a promise fetches
// its data from the partner and may take long or never answer. A fetch that
// outlasts its wait goes on, and a later read of the same key takes its
// answer. Any thread; the destructor waits for the fetches still running
// (a promise cannot be interrupted), saying so in the log when one takes
// longer than kJoinNotice.
class PromiseFetcher
{
public:
    using Ask = std::function<std::optional<PasteboardBytes>()>;
    static constexpr std::chrono::seconds kJoinNotice{5};

    PromiseFetcher() = default;
    ~PromiseFetcher();
    PromiseFetcher(const PromiseFetcher&) = delete;
    PromiseFetcher& operator=(const PromiseFetcher&) = delete;

    // The answer of `ask` for `key`: asked once per key on a thread of its
    // own (again after an answer of nothing), waited for at most `limit`.
    // nullopt when the promise gave nothing or did not answer in time
    // (`timedOut` says which).
    std::optional<PasteboardBytes> Fetch(const std::string& key, const Ask& ask,
                                         std::chrono::milliseconds limit, bool& timedOut);
    // Forgets the answers of every fetch that has ended (a new item's keys
    // start afresh); fetches still running stay.
    void DropFinished();

private:
    struct Job
    {
        bool done = false;
        std::optional<PasteboardBytes> data;
        std::thread thread;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::shared_ptr<Job>> m_jobs;
};

}  // namespace klplatform

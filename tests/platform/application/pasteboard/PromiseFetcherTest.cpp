/*
 * Drives PromiseFetcher::Fetch with promises that answer late, give nothing or throw, and checks
 * the returned bytes together with the timedOut flag. HeldPromise blocks whoever asks it until the
 * test calls Release, so the test decides when an answer exists and a short limit runs out first.
 * Fetch has to come back while Answer still blocks, so the ask runs on another thread than the
 * test's, and HeldPromise keeps its state in an atomic or under its mutex.
 */
#include "platform/application/pasteboard/PromiseFetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace klplatform
{
namespace
{

using std::chrono::milliseconds;

// A promise that answers when the test lets it.
class HeldPromise
{
public:
    std::optional<PasteboardBytes> Answer()
    {
        // Counted before the wait, so an ask that is still blocked already shows.
        ++asked;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a Release that came before the wait as well as spurious wake-ups.
        // m_free never turns false again, so a later ask would return at once.
        m_released.wait(lock, [this] { return m_free; });
        return m_answer;
    }
    void Release(std::optional<PasteboardBytes> answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = std::move(answer);
        m_free = true;
        m_released.notify_all();
    }

    std::atomic<int> asked{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_free = false;
    std::optional<PasteboardBytes> m_answer;
};

TEST(PromiseFetcherTest, ASlowPromiseTimesOutAndALaterReadTakesItsAnswer)
{
    HeldPromise promise;
    PromiseFetcher fetcher;
    const auto ask = [&promise] { return promise.Answer(); };
    bool timedOut = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetcher.Fetch("text", ask, milliseconds(50), timedOut).has_value());
    EXPECT_TRUE(timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));

    promise.Release(PasteboardBytes{'h', 'i'});
    // timedOut is still true from the first read, so the check below also shows that Fetch resets
    // it.
    const auto data = fetcher.Fetch("text", ask, milliseconds(5000), timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(data, (PasteboardBytes{'h', 'i'}));
    EXPECT_EQ(promise.asked, 1);  // the second read waited for the first ask
}

TEST(PromiseFetcherTest, APromiseThatGaveNothingOrThrewIsAskedAgain)
{
    PromiseFetcher fetcher;
    int asked = 0;
    const auto ask = [&asked]() -> std::optional<PasteboardBytes>
    {
        ++asked;
        if (asked == 1)
        {
            return std::nullopt;
        }
        if (asked == 2)
        {
            throw std::runtime_error("the partner left");
        }
        return PasteboardBytes{'x'};
    };
    bool timedOut = true;
    EXPECT_FALSE(fetcher.Fetch("t", ask, milliseconds(5000), timedOut).has_value());
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(fetcher.Fetch("t", ask, milliseconds(5000), timedOut).has_value());
    EXPECT_EQ(fetcher.Fetch("t", ask, milliseconds(5000), timedOut), PasteboardBytes{'x'});
    // Served from the kept answer: the count stays at 3, for nothing, the throw and 'x'.
    EXPECT_EQ(fetcher.Fetch("t", ask, milliseconds(5000), timedOut), PasteboardBytes{'x'});
    EXPECT_EQ(asked, 3);
}

TEST(PromiseFetcherTest, TheFetcherWaitsForAPromiseStillAskedWhenItGoes)
{
    HeldPromise promise;
    std::atomic<bool> answered{false};
    {
        PromiseFetcher fetcher;
        bool timedOut = false;
        fetcher.Fetch(
            "t",
            [&]
            {
                auto data = promise.Answer();
                answered = true;
                return data;
            },
            milliseconds(1), timedOut);
        EXPECT_TRUE(timedOut);
        // Must come before the block ends: the fetcher's destructor waits for the ask, which would
        // otherwise block forever.
        promise.Release(std::nullopt);
    }
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace klplatform

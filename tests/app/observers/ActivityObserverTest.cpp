#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "app/observers/CActivityObserver.h"
#include "tests/support/LogFileCapture.h"

namespace
{

namespace activity_time = boost::posix_time;
using boost::posix_time::time_duration;
using klgui::CActivityObserver;

// A clock that moves only when the test advances it. The observer's thread
// waits on it until the test has moved it past the wait's end, or the
// observer's event is set.
class ManualClock final : public klgui::IActivityClock
{
public:
    boost::posix_time::ptime Now() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

    std::int32_t WaitUntil(klhelper::CEvent& event, boost::posix_time::ptime end) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waits.push_back(end - m_now);
        }
        m_changed.notify_all();
        for (;;)
        {
            if (Now() >= end)
            {
                return klhelper::CEvent::TimedOut;
            }
            const std::int32_t state = event.Wait(std::chrono::milliseconds(1));
            if (state != klhelper::CEvent::TimedOut)
            {
                return state;
            }
        }
    }

    void Advance(time_duration step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now += step;
    }

    // Waits (in real time, at most 5 s) until the thread has begun a wait of
    // `timeout` after its first `after` waits; returns how many waits began.
    std::size_t AwaitWait(time_duration timeout, std::size_t after = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::size_t seen = after;
        m_changed.wait_for(lock, std::chrono::seconds(5),
                           [&]
                           {
                               for (; seen < m_waits.size(); ++seen)
                               {
                                   if (m_waits[seen] == timeout)
                                   {
                                       return true;
                                   }
                               }
                               return false;
                           });
        return seen < m_waits.size() ? seen + 1 : 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    boost::posix_time::ptime m_now{boost::gregorian::date(2026, 3, 1), activity_time::seconds(0)};
    std::vector<time_duration> m_waits;
};

class ActivityObserverTest : public ::testing::Test
{
protected:
    std::unique_ptr<CActivityObserver> MakeObserver()
    {
        return std::make_unique<CActivityObserver>(
            [this](const std::vector<std::wstring>& names,
                   const std::vector<CActivityObserver::DisplayText>& texts)
            {
                std::lock_guard<std::mutex> lock(mutex);
                changes.push_back(names);
                EXPECT_EQ(names.size(), texts.size());
            },
            [this](const CActivityObserver::Activity& activity, CActivityObserver::DisplayText text)
            {
                std::lock_guard<std::mutex> lock(mutex);
                timedOut.push_back(activity.name);
                EXPECT_EQ(text, activity.displayText);
                EXPECT_TRUE(activity.timedOut);
                timedOutChanged.notify_all();
            },
            clock);
    }

    bool AwaitTimedOut(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return timedOutChanged.wait_for(lock, std::chrono::seconds(5),
                                        [&] { return timedOut.size() >= count; });
    }

    kltest::LogFileCapture log{50};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::mutex mutex;
    std::condition_variable timedOutChanged;
    std::vector<std::vector<std::wstring>> changes;
    std::vector<std::wstring> timedOut;
};

const wchar_t* const kInitText = L"IDS_ACTIVITY_INITSESSION";

TEST_F(ActivityObserverTest, AnActivityFinishedInTimeIsLoggedAtTheVerboseLevel)
{
    auto observer = MakeObserver();
    observer->StartActivity(L"Init", kInitText, activity_time::seconds(2));
    ASSERT_NE(clock->AwaitWait(activity_time::seconds(2)), 0u);
    clock->Advance(activity_time::milliseconds(500));
    observer->FinishActivity(L"Init");
    observer.reset();

    EXPECT_EQ(log.CountContaining("+  Started activity: Init"), 1u);
    EXPECT_EQ(log.CountContaining("+  Finished activity: Init (took 500 ms)"), 1u);
    EXPECT_EQ(log.CountContaining("!  "), 0u);
    EXPECT_EQ(log.CountContaining("+  Thread: ActivityObserver"), 1u);
    EXPECT_EQ(changes, (std::vector<std::vector<std::wstring>>{{L"Init"}, {}}));
    EXPECT_TRUE(timedOut.empty());
}

TEST_F(ActivityObserverTest, AnOverrunIsReportedOnceAndItsLateFinishAtTheInfoLevel)
{
    auto observer = MakeObserver();
    observer->StartActivity(L"Audio", kInitText, activity_time::seconds(2));
    const std::size_t waited = clock->AwaitWait(activity_time::seconds(2));
    ASSERT_NE(waited, 0u);
    clock->Advance(activity_time::seconds(2));
    ASSERT_TRUE(AwaitTimedOut(1));
    // Reported: the thread goes back to sleeping for a minute.
    ASSERT_NE(clock->AwaitWait(activity_time::seconds(60), waited), 0u);
    EXPECT_GT(observer->GetNextWait(), activity_time::seconds(59));

    clock->Advance(activity_time::seconds(1));
    observer->FinishActivity(L"Audio");
    observer.reset();

    EXPECT_EQ(timedOut, std::vector<std::wstring>{L"Audio"});
    EXPECT_EQ(log.CountContaining("!  Activity timed out: Audio"), 1u);
    EXPECT_EQ(log.CountContaining("   Finished activity: Audio (took 3000 ms)"), 1u);
}

TEST_F(ActivityObserverTest, FinishingEndsTheEarliestOfTheNameAndUnknownNamesAreLogged)
{
    const wchar_t* const first = L"first";
    const wchar_t* const second = L"second";
    auto observer = MakeObserver();
    observer->StartActivity(L"Same", first, activity_time::seconds(5));
    observer->StartActivity(L"Other", nullptr, activity_time::seconds(5));
    observer->StartActivity(L"Same", second, activity_time::seconds(5));
    observer->FinishActivity(L"Same");

    const CActivityObserver::ActivityList list = observer->GetActivities();
    EXPECT_EQ(list.names, (std::vector<std::wstring>{L"Other", L"Same"}));
    EXPECT_EQ(list.displayTexts, (std::vector<CActivityObserver::DisplayText>{nullptr, second}));

    const std::size_t changesBefore = changes.size();
    observer->FinishActivity(L"Never");
    EXPECT_EQ(changes.size(), changesBefore + 1);
    EXPECT_EQ(changes.back(), list.names);
    EXPECT_EQ(log.CountContaining("!  Could not find activity: Never"), 1u);
}

TEST_F(ActivityObserverTest, TheEndNamesUnfinishedActivitiesInStartOrder)
{
    auto observer = MakeObserver();
    observer->StartActivity(L"Reconnect", nullptr, activity_time::seconds(30));
    observer->StartActivity(L"Display", nullptr, activity_time::seconds(30));
    observer.reset();
    EXPECT_EQ(log.CountContaining(
                  "!  The following activities didn't finish properly: Reconnect, Display"),
              1u);
}

TEST_F(ActivityObserverTest, WithoutActivitiesTheThreadWakesEveryMinuteAndReportsNothing)
{
    auto observer = MakeObserver();
    const std::size_t first = clock->AwaitWait(activity_time::seconds(60));
    ASSERT_NE(first, 0u);
    clock->Advance(activity_time::seconds(60));
    ASSERT_NE(clock->AwaitWait(activity_time::seconds(60), first), 0u);
    observer.reset();
    EXPECT_EQ(log.CountContaining("!  "), 0u);
    EXPECT_TRUE(timedOut.empty());
}

TEST(ActivityObserverSystemClockTest, TheRealThreadReportsAnOverrunAndStopsPromptly)
{
    std::promise<std::wstring> reported;
    const auto before = std::chrono::steady_clock::now();
    {
        CActivityObserver observer(nullptr, [&reported](const CActivityObserver::Activity& activity,
                                                        CActivityObserver::DisplayText)
                                   { reported.set_value(activity.name); });
        observer.StartActivity(L"Short", nullptr, activity_time::milliseconds(20));
        auto name = reported.get_future();
        ASSERT_EQ(name.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(name.get(), L"Short");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

}  // namespace

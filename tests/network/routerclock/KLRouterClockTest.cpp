// The router clock against the loopback router on a manual clock: when it
// asks, what it does with answers, failures and silence, and what waiting
// callers get.
#include "network/routerclock/KLRouterClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/signals2/connection.hpp>

#include "core/wire/CCommand.h"
#include "settings/network/DurationTimer.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/RouterFixture.h"
#include "tests/transport/KeepAliveTestLink.h"
#include "transport/router/RCmdAckMap.h"

namespace klnetwork
{
namespace routerclocktest
{
using namespace std::chrono_literals;
using boost::posix_time::ptime;
using kltest::AdvanceTransportClock;
using kltest::WaitForTransport;

constexpr std::uint32_t kOwnID = 345678912;
const ptime kRouterTime(boost::gregorian::date(2026, 12, 17), boost::posix_time::hours(9));

// The duration clock, moved by the test together with the transport's.
class ManualDurationClock : public klclientbase::IDurationTimer
{
public:
    std::uint64_t GetMilliseconds() const override
    {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> lock(m_interruptMutex);
            if (m_interrupt && std::this_thread::get_id() == m_interruptThread)
            {
                step.swap(m_interrupt);
            }
        }
        if (step)
        {
            step();
        }
        return milliseconds;
    }
    std::uint32_t GetMillisecondsUntilWrap() const override
    {
        return ~static_cast<std::uint32_t>(milliseconds);
    }
    // Runs `step` once, within the next reading on this thread: what the
    // I/O worker does while the router clock is deciding on this thread.
    void InterruptNextRead(std::function<void()> step)
    {
        std::lock_guard<std::mutex> lock(m_interruptMutex);
        m_interrupt = std::move(step);
        m_interruptThread = std::this_thread::get_id();
    }
    std::atomic<std::uint64_t> milliseconds{1000};

private:
    mutable std::mutex m_interruptMutex;
    mutable std::function<void()> m_interrupt;
    std::thread::id m_interruptThread;
};

struct ClockWorld
{
    explicit ClockWorld(std::chrono::seconds answerTimeout = 12s)
    {
        link.client->Start();
        EXPECT_TRUE(link.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));
        EXPECT_TRUE(WaitForTransport([&] { return link.server.HasClient(kOwnID); }));
        const auto client = link.client;
        clock = std::make_shared<KLRouterClock>(
            duration, klasiolib::GetTransportSettings(),
            [client](std::vector<klhelper::CCommand>&& chunks)
            { client->SendCmds(std::move(chunks), true); },
            answerTimeout);
        clock->WatchLogin();
        // The slot owns what it writes: disconnecting does not wait for a
        // call already running on the I/O worker, which an answer still on
        // its way at the end of a test makes.
        received = clock->ConnectTimeReceived(
            [sink = texts](const std::wstring& text)
            {
                std::lock_guard<std::mutex> lock(sink->mutex);
                sink->values.push_back(text);
            });
    }
    ~ClockWorld()
    {
        received.disconnect();
        clock->Stop();
    }

    void SetLoggedIn(bool loggedIn)
    {
        link.environment.Settings().SetProperty(L"Is_Logged_In", loggedIn, false,
                                                klhelper::ChangedByLogic);
    }
    void Advance(std::chrono::milliseconds step)
    {
        duration->milliseconds += static_cast<std::uint64_t>(step.count());
        AdvanceTransportClock(step);
    }
    std::size_t Requests() const { return router.GetRouterTimeRequests(); }
    bool RequestsReach(std::size_t count)
    {
        return WaitForTransport([&] { return Requests() >= count; });
    }

    kltest::KeepAliveTestLink link{kOwnID};
    kltest::RouterFixture router{link.server};
    std::shared_ptr<ManualDurationClock> duration = std::make_shared<ManualDurationClock>();
    std::shared_ptr<KLRouterClock> clock;
    boost::signals2::connection received;
    std::vector<std::wstring> Texts()
    {
        std::lock_guard<std::mutex> lock(texts->mutex);
        return texts->values;
    }

    // Written by the slot on the I/O worker.
    struct ReceivedTexts
    {
        std::mutex mutex;
        std::vector<std::wstring> values;
    };
    const std::shared_ptr<ReceivedTexts> texts = std::make_shared<ReceivedTexts>();
};

TEST(KLRouterClockTest, AsksOnlyWhileLoggedInAndKeepsTheAnsweredTime)
{
    ClockWorld world;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    world.router.SetRouterTimeAnswer(std::wstring(L"20261217T090000"));
    world.clock->Start();

    // Not logged in: asking schedules, nothing is sent.
    EXPECT_TRUE(world.clock->GetTime().is_not_a_date_time());
    world.Advance(1s);
    EXPECT_EQ(world.Requests(), 0u);

    // The login coming back asks at once; the answer is kept and advances
    // with the duration clock.
    world.SetLoggedIn(true);
    ASSERT_TRUE(log.WaitForLine("KLRouterClock: received router time: 20261217T090000"));
    EXPECT_TRUE(log.WaitForLine("KLRouterClock Schedule next request in 43200 seconds"));
    EXPECT_EQ(world.Requests(), 1u);
    EXPECT_EQ(world.Texts(), std::vector<std::wstring>{L"20261217T090000"});
    world.duration->milliseconds += 1500;
    EXPECT_EQ(world.clock->GetTime(), kRouterTime + boost::posix_time::milliseconds(1500));

    // A known time is answered without a request, and staying logged in is
    // no new connection.
    world.SetLoggedIn(true);
    world.Advance(40s);
    EXPECT_EQ(world.Requests(), 1u);
    EXPECT_EQ(log.CountContaining("KLRouterClock: new connection available"), 1u);

    // Reset forgets the time and asks again.
    world.clock->Reset();
    ASSERT_TRUE(world.RequestsReach(2));
    EXPECT_TRUE(WaitForTransport([&] { return world.Texts().size() == 2; }));
}

// A silent router: the router-command layer ends the wait after 12 s, the
// clock asks again 10 s later, one request at a time.
TEST(KLRouterClockTest, RetriesTenSecondsAfterAFailedRequest)
{
    ClockWorld world;
    kltest::LogFileCapture log;
    world.SetLoggedIn(true);
    world.clock->Start();
    world.router.SetRouterTimeAnswer(std::nullopt);
    EXPECT_TRUE(world.clock->GetTime().is_not_a_date_time());
    ASSERT_TRUE(world.RequestsReach(1));

    // Asking while the request is out sends nothing more.
    EXPECT_TRUE(world.clock->GetTime().is_not_a_date_time());
    world.Advance(11s);
    EXPECT_EQ(world.Requests(), 1u);
    world.Advance(2s);
    ASSERT_TRUE(log.WaitForLine("KLRouterClock::ReceiveRouterTime() error: "));
    EXPECT_TRUE(log.WaitForLine("KLRouterClock Schedule next request in 10 seconds"));
    world.Advance(9s);
    EXPECT_EQ(world.Requests(), 1u);
    world.router.SetRouterTimeAnswer(std::wstring(L"20261217T090000.250"));
    world.Advance(2s);
    ASSERT_TRUE(world.RequestsReach(2));
    ASSERT_TRUE(WaitForTransport([&] { return world.Texts().size() == 1; }));
    world.duration->milliseconds += 1;
    EXPECT_EQ(world.clock->GetTime(), kRouterTime + boost::posix_time::milliseconds(251));
    EXPECT_EQ(log.CountContaining("no answer received to last request"), 0u);
}

// The first request gets no answer; the retry's answer lands within the
// clock's next reading of its time on the test's thread (`answered` says
// whether it came).
void LandTheRetrysAnswerInTheNextReading(ClockWorld& world, kltest::LogFileCapture& log,
                                         bool& answered)
{
    world.router.SetRouterTimeAnswer(std::nullopt);
    world.SetLoggedIn(true);
    world.clock->Start();
    ASSERT_TRUE(world.RequestsReach(1));
    world.Advance(13s);
    ASSERT_TRUE(log.WaitForLine("KLRouterClock Schedule next request in 10 seconds"));

    world.router.SetRouterTimeAnswer(std::wstring(L"20261217T090000"));
    world.duration->InterruptNextRead(
        [&world, &answered]
        {
            world.Advance(10s);
            answered = WaitForTransport([&] { return world.Texts().size() == 1; });
        });
}

// A caller that finds no time while the retry's answer is landing: the
// answer covers it, is kept, and no further request goes out.
TEST(KLRouterClockTest, AnAnswerLandingWhileGetTimeDecidesIsKeptAndNotAskedAgain)
{
    ClockWorld world;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    bool answered = false;
    ASSERT_NO_FATAL_FAILURE(LandTheRetrysAnswerInTheNextReading(world, log, answered));
    // Read in the millisecond of the answer, the time is not known yet.
    EXPECT_TRUE(world.clock->GetTime().is_not_a_date_time());
    ASSERT_TRUE(answered);
    EXPECT_TRUE(log.WaitForLine("KLRouterClock: a request went out meanwhile"));
    EXPECT_EQ(world.Requests(), 2u);
    world.duration->milliseconds += 5;
    EXPECT_EQ(world.clock->GetTime(), kRouterTime + boost::posix_time::milliseconds(5));
    EXPECT_EQ(world.Requests(), 2u);
}

// The same moment for a waiter: the answer that lands while the clock reads
// its time calls the waiters it finds, and a waiter that came too late for
// the list still gets that time, not the one after the next refresh.
TEST(KLRouterClockTest, AWaiterRegisteringWhileAnAnswerLandsGetsThatAnswer)
{
    ClockWorld world;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    bool answered = false;
    ASSERT_NO_FATAL_FAILURE(LandTheRetrysAnswerInTheNextReading(world, log, answered));
    // A waiter left on the list is called when the world stops the clock,
    // after this test's locals are gone: what it writes lives beside it.
    struct Heard
    {
        std::mutex mutex;
        std::optional<ptime> time;
    };
    const auto heard = std::make_shared<Heard>();
    world.clock->SetTimeAvailableCallback(
        [heard](const ptime& time)
        {
            std::lock_guard<std::mutex> lock(heard->mutex);
            heard->time = time;
        });
    ASSERT_TRUE(answered);
    std::lock_guard<std::mutex> lock(heard->mutex);
    ASSERT_TRUE(heard->time.has_value());
    EXPECT_EQ(*heard->time, kRouterTime);
}

// Texts that are no time leave the time unknown and ask again in 10 s.
TEST(KLRouterClockTest, AnInvalidTimeTextIsRetried)
{
    ClockWorld world;
    world.clock->Start();
    bool first = true;
    for (const wchar_t* text : {L"garbage", L"20261217", L"20261317T090000", L""})
    {
        SCOPED_TRACE(std::string(text, text + std::wcslen(text)));
        kltest::LogFileCapture log;
        world.router.SetRouterTimeAnswer(std::wstring(text));
        const std::size_t before = world.Requests();
        if (first)
        {
            // Nothing went out before the login.
            EXPECT_EQ(before, 0u);
            world.SetLoggedIn(true);
            first = false;
        }
        else
        {
            world.Advance(10s);
        }
        ASSERT_TRUE(world.RequestsReach(before + 1));
        ASSERT_TRUE(log.WaitForLine("RecevieRouterTime received invalid time"));
        EXPECT_TRUE(log.WaitForLine("KLRouterClock Schedule next request in 10 seconds"));
        EXPECT_TRUE(world.clock->GetTime().is_not_a_date_time());
    }
    EXPECT_TRUE(world.Texts().empty());
}

// When the router-command layer waits longer than 30 s, the clock notes the
// silence and asks again as soon as the pending request has ended.
TEST(KLRouterClockTest, ThirtySecondsWithoutATimeScheduleAnotherRequest)
{
    ClockWorld world(40s);
    kltest::LogFileCapture log;
    world.SetLoggedIn(true);
    world.clock->Start();
    world.clock->GetTime();
    ASSERT_TRUE(world.RequestsReach(1));
    world.Advance(31s);
    ASSERT_TRUE(log.WaitForLine("KLRouterClock no answer received to last request, retry"));
    // Still pending: the scheduled request does not go out.
    world.Advance(1s);
    EXPECT_EQ(world.Requests(), 1u);
    world.Advance(9s);
    ASSERT_TRUE(log.WaitForLine("KLRouterClock::ReceiveRouterTime() error: "));
    world.Advance(10s);
    EXPECT_TRUE(world.RequestsReach(2));
}

TEST(KLRouterClockTest, WaitersAreCalledLastFirstAndAStoppedClockAnswersAtOnce)
{
    ClockWorld world;
    world.SetLoggedIn(true);
    world.router.SetRouterTimeAnswer(std::nullopt);
    world.clock->Start();
    std::mutex mutex;
    std::vector<std::pair<std::string, ptime>> calls;
    const auto waiter = [&](const char* name)
    {
        return [&, name](const ptime& time)
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(name, time);
        };
    };
    const auto Calls = [&]
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    };

    world.clock->SetTimeAvailableCallback(waiter("first"));
    world.clock->SetTimeAvailableCallback(waiter("second"));
    ASSERT_TRUE(world.RequestsReach(1));
    EXPECT_TRUE(Calls().empty());
    world.router.SetRouterTimeAnswer(std::wstring(L"20261217T090000"));
    world.Advance(13s);
    world.Advance(10s);
    ASSERT_TRUE(WaitForTransport([&] { return Calls().size() == 2; }));
    EXPECT_EQ(Calls()[0], std::make_pair(std::string("second"), kRouterTime));
    EXPECT_EQ(Calls()[1], std::make_pair(std::string("first"), kRouterTime));

    // With a time: at once, not kept.
    world.duration->milliseconds += 10;
    world.clock->SetTimeAvailableCallback(waiter("known"));
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[2].second, kRouterTime + boost::posix_time::milliseconds(10));

    // Forgotten again: waiters wait; a stop hands them the invalid time, and
    // a stopped clock answers at once without asking.
    world.router.SetRouterTimeAnswer(std::nullopt);
    world.clock->Reset();
    world.clock->SetTimeAvailableCallback(waiter("waiting"));
    EXPECT_EQ(Calls().size(), 3u);
    world.clock->Stop();
    ASSERT_EQ(Calls().size(), 4u);
    EXPECT_EQ(Calls()[3].first, "waiting");
    EXPECT_TRUE(Calls()[3].second.is_not_a_date_time());
    world.clock->SetTimeAvailableCallback(waiter("stopped"));
    ASSERT_EQ(Calls().size(), 5u);
    EXPECT_TRUE(Calls()[4].second.is_not_a_date_time());

    kltest::LogFileCapture log;
    world.clock->SetTimeAvailableCallback(nullptr);
    EXPECT_EQ(log.CountContaining("KLRouterClock::SetTimeAvailableCallback: callback empty"), 1u);
}

// The reserve counts milliseconds, the interval seconds: a reserve of
// 5,999 ms gives a refresh after 5 s, before the tick count wraps and the
// stored time stops being valid.
TEST(KLRouterClockTest, TheRefreshComesBeforeTheTickCountWraps)
{
    ClockWorld world;
    kltest::LogFileCapture log;
    world.duration->milliseconds = 0xFFFFFFFFull - 5999;
    // The router answers before the login lets the first request out.
    world.router.SetRouterTimeAnswer(std::wstring(L"20261217T090000"));
    world.clock->Start();
    world.SetLoggedIn(true);
    ASSERT_TRUE(log.WaitForLine("KLRouterClock Schedule next request in 5 seconds"));
    world.Advance(4s);
    EXPECT_EQ(world.Requests(), 1u);
    world.Advance(2s);
    EXPECT_TRUE(world.RequestsReach(2));
}

// The keep-alive client's clock is stopped from its creation until Start.
TEST(KLRouterClockTest, CreateRouterClockWatchesTheLoginAndStartsStopped)
{
    kltest::TransportEnvironment environment;
    const auto clock = CreateRouterClock(klasiolib::GetTransportSettings());
    EXPECT_TRUE(clock->IsStopped());
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    environment.Settings().SetProperty(L"Is_Logged_In", false, false, klhelper::ChangedByLogic);
    environment.Settings().SetProperty(L"Is_Logged_In", true, false, klhelper::ChangedByLogic);
    EXPECT_EQ(log.CountContaining("KLRouterClock: new connection available"), 1u);
    EXPECT_EQ(log.CountContaining("KLRouterClock Schedule next request in 0 seconds"), 1u);
    clock->Start();
    EXPECT_FALSE(clock->IsStopped());

    // The request goes out at once although there is no keep-alive client
    // to carry it; that is said, and its wait ends as at shutdown.
    EXPECT_TRUE(
        log.WaitForLine("KLRouterClock: no keep-alive client, the router time request is dropped"));
    EXPECT_TRUE(WaitForTransport([] { return klhelper::RCmdAckMap::GetPendingCount() == 1; }));
    clock->Stop();
    EXPECT_TRUE(clock->IsStopped());
    klhelper::RCmdAckMap::CancelAll();
}

}  // namespace routerclocktest
}  // namespace klnetwork

#include "app/ui/KLRunLoopObserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace klui
{
namespace
{

using namespace std::chrono_literals;

class RecordingDelegate : public KLRunLoopObserverDelegate
{
public:
    explicit RecordingDelegate(std::vector<std::string>& events) : m_events(events) {}
    void RunLoopDidCall(KLRunLoopObserver&) override { m_events.push_back("pass"); }

private:
    std::vector<std::string>& m_events;
};

// The loop's work as a test writes it down: units, then the observer's pass
// once nothing is queued any more.
TEST(KLRunLoopObserverTest, TheDelegateIsCalledOncePendingWorkHasRunAndTheLoopWaits)
{
    const auto loop = klplatform::MainLoop::Create();
    std::vector<std::string> events;
    const auto delegate = std::make_shared<RecordingDelegate>(events);
    KLRunLoopObserver observer(*loop);
    observer.SetDelegate(delegate);
    observer.Start();
    EXPECT_TRUE(observer.IsStarted());

    for (const char* unit : {"a", "b", "c"})
    {
        loop->Post([&events, unit] { events.push_back(unit); });
    }
    // A later unit that posts one more: the pass follows the posted one.
    loop->PostDelayed(20ms, [&] { loop->Post([&events] { events.push_back("posted"); }); });
    loop->PostDelayed(200ms, [&] { loop->Stop(); });
    loop->Run();
    EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c", "pass", "posted", "pass"}));

    // Stopped, or without a delegate: nothing is called.
    events.clear();
    observer.Stop();
    loop->Post([&events] { events.push_back("d"); });
    loop->PostDelayed(50ms, [&] { loop->Stop(); });
    loop->Run();
    EXPECT_EQ(events, std::vector<std::string>{"d"});

    observer.Start();
    observer.SetDelegate({});
    loop->Post([&events] { events.push_back("e"); });
    loop->PostDelayed(50ms, [&] { loop->Stop(); });
    loop->Run();
    EXPECT_EQ(events, (std::vector<std::string>{"d", "e"}));
}

}  // namespace
}  // namespace klui

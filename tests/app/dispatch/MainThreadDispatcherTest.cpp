#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadDispatcher.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/LogFileCapture.h"

namespace
{

const char kDeadLine[] = "MainThreadDispatcher::Post(): MainThreadCall is dead!";

TEST(MainThreadDispatcherTest, GetInstanceGivesEveryThreadTheSameInstance)
{
    std::vector<std::shared_ptr<klgui::MainThreadDispatcher>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
    {
        threads.emplace_back([&slot] { slot = klgui::MainThreadDispatcher::GetInstance(); });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (const auto& instance : seen)
    {
        EXPECT_EQ(instance, seen.front());
    }
    EXPECT_NE(seen.front(), nullptr);
}

// Posted through the dispatcher, work always runs later on the main thread,
// also when posted there; once the process-wide MainThreadCall is gone it is
// dropped with an error line.
TEST(MainThreadDispatcherTest, PostsLaterWhileTheMainThreadCallLivesAndDropsAfterwards)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    const std::shared_ptr<klclientbase::IDispatcher> dispatcher =
        klgui::MainThreadDispatcher::GetInstance();

    std::vector<std::string> order;
    main.RunWith(
        [&]
        {
            dispatcher->Post([&] { order.push_back("posted on the main thread"); });
            order.push_back("poster returned");
            dispatcher->Post([&] { main.loop->Stop(); });
        });
    EXPECT_EQ(order, (std::vector<std::string>{"poster returned", "posted on the main thread"}));
    EXPECT_EQ(log.CountContaining(kDeadLine), 0u);

    SetMainThreadCall(nullptr);
    bool ranAfterShutdown = false;
    std::thread([&] { dispatcher->Post([&] { ranAfterShutdown = true; }); }).join();
    dispatcher->Post([&] { ranAfterShutdown = true; });
    main.loop->Post([&] { main.loop->Stop(); });
    main.loop->Run();
    EXPECT_FALSE(ranAfterShutdown);
    EXPECT_EQ(log.CountContaining(kDeadLine), 2u);
    const std::vector<std::string> lines = log.Lines();
    for (const std::string& line : lines)
    {
        if (line.find(kDeadLine) != std::string::npos)
        {
            EXPECT_NE(line.find("!! "), std::string::npos) << "not at level 300: " << line;
        }
    }
}

TEST(MainThreadDispatcherTest, TheDeadLineIsLeftOutAboveLevel300)
{
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    SetMainThreadCall(nullptr);
    klgui::MainThreadDispatcher::GetInstance()->Post([] {});
    EXPECT_EQ(log.CountContaining(kDeadLine), 0u);
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/events/NotificationCenter.h"

namespace
{

using klgui::Notification;
using klgui::NotificationCenter;

TEST(NotificationCenterTest, PostsReachTheObserversOfTheNameInTheOrderAdded)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    center.AddObserver("B", [&](const Notification& n) { calls.push_back("b1:" + n.name); });
    center.AddObserver("A", [&](const Notification&) { calls.push_back("a"); });
    center.AddObserver(
        "B", [&](const Notification& n)
        { calls.push_back("b2:" + std::any_cast<std::string>(n.userInfo.at("k"))); });

    center.Post("B", {{"k", std::string("v")}});
    center.Post("C");
    EXPECT_EQ(calls, (std::vector<std::string>{"b1:B", "b2:v"}));
}

TEST(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersDuringADelivery)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationCenter::ObserverId first = 0;
    NotificationCenter::ObserverId third = 0;
    first = center.AddObserver("N",
                               [&](const Notification&)
                               {
                                   calls.push_back("first");
                                   center.RemoveObserver(first);
                                   center.RemoveObserver(third);
                                   center.Post("Inner");
                               });
    center.AddObserver("N", [&](const Notification&) { calls.push_back("second"); });
    third = center.AddObserver("N", [&](const Notification&) { calls.push_back("third"); });
    center.AddObserver("Inner", [&](const Notification&) { calls.push_back("inner"); });

    center.Post("N");
    center.Post("N");
    center.RemoveObserver(first);  // already gone: ignored
    center.RemoveObserver(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "inner", "second", "second"}));
}

TEST(NotificationCenterTest, RemovalWaitsForACallRunningOnAnotherThread)
{
    NotificationCenter center;
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    const auto id =
        center.AddObserver("N",
                           [&](const Notification&)
                           {
                               entered.set_value();
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               finished = true;
                           });
    std::thread poster([&center] { center.Post("N"); });
    entered.get_future().wait();
    center.RemoveObserver(id);
    EXPECT_TRUE(finished);
    poster.join();
}

TEST(NotificationCenterTest, AThrowingObserverDoesNotStopTheDelivery)
{
    NotificationCenter center;
    int reached = 0;
    const auto failing = center.AddObserver(
        "N", [](const Notification&) { throw std::runtime_error("observer failed"); });
    center.AddObserver("N", [&reached](const Notification&) { ++reached; });
    center.Post("N");
    center.RemoveObserver(failing);  // does not wait for a call that never ended
    center.Post("N");
    EXPECT_EQ(reached, 2);
}

TEST(NotificationCenterTest, TheDefaultCenterIsOneObject)
{
    EXPECT_EQ(&NotificationCenter::DefaultCenter(), &NotificationCenter::DefaultCenter());
}

}  // namespace

#include "network/ipc/PartnerTextStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace klnetwork
{
namespace
{

// A manual clock and the one timer the store holds.
struct ManualTime
{
    std::chrono::system_clock::time_point now{std::chrono::seconds(1000000)};
    std::weak_ptr<std::function<void()>> timer;
    int armed = 0;

    PartnerTextStore::TimerFactory Timers()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> function)
        {
            EXPECT_EQ(delay, std::chrono::milliseconds(60000));
            ++armed;
            auto handle = std::make_shared<std::function<void()>>(std::move(function));
            timer = handle;
            return std::static_pointer_cast<void>(handle);
        };
    }
    // Moves the clock on and runs the timer when it is still held.
    void Advance(std::chrono::seconds by)
    {
        now += by;
        if (const auto pending = timer.lock())
        {
            (*pending)();
        }
    }
};

TEST(PartnerTextStoreTest, TextsLiveBetweenOneAndTwoSweeps)
{
    ManualTime time;
    auto store = PartnerTextStore::Create(time.Timers(), [&] { return time.now; });
    store->StorePartnerText(L"first", 1, 2);
    EXPECT_EQ(time.armed, 1);
    time.now += std::chrono::seconds(30);
    store->StorePartnerText(L"second", 3, 4);
    EXPECT_EQ(time.armed, 1);
    // The sweep at 60: the first is exactly 60 seconds old and stays.
    time.Advance(std::chrono::seconds(30));
    EXPECT_EQ(store->Size(), 2u);
    // The sweep at 120 removes both; the store is empty, no new timer.
    time.Advance(std::chrono::seconds(60));
    EXPECT_EQ(store->Size(), 0u);
    EXPECT_EQ(time.armed, 2);
    EXPECT_TRUE(time.timer.expired());
}

TEST(PartnerTextStoreTest, TakeRemoveAndClear)
{
    ManualTime time;
    auto store = PartnerTextStore::Create(time.Timers(), [&] { return time.now; });
    store->StorePartnerText(L"old", 1, 2);
    store->StorePartnerText(L"new", 1, 2);
    EXPECT_EQ(store->TakePartnerText(1, 2), L"new");
    EXPECT_EQ(store->TakePartnerText(1, 2), L"");
    EXPECT_TRUE(time.timer.expired());
    store->StorePartnerText(L"text", 5, 6);
    store->RemovePartnerText(5, 6);
    EXPECT_TRUE(time.timer.expired());
    store->StorePartnerText(L"text", 5, 6);
    store->ClearPartnerTexts();
    EXPECT_EQ(store->Size(), 0u);
    EXPECT_TRUE(time.timer.expired());
}

}  // namespace
}  // namespace klnetwork

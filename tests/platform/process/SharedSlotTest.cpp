/*
 * Checks that a shared slot makes its object only once for racing callers, stays empty when the
 * making throws, and can still be used by an object it has just let go.
 */
#include "platform/process/SharedSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

TEST(SharedSlotTest, ConcurrentFirstCallersShareTheOneObjectMade)
{
    klplatform::SharedSlot<int> slot;
    std::atomic<int> made{0};
    std::vector<std::shared_ptr<int>> seen(8);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        callers.emplace_back(
            [&, i]
            {
                // Each thread writes only its own element of a vector already at full size, so the
                // results need no lock.
                seen[i] = slot.GetOrCreate(
                    [&]
                    {
                        ++made;
                        return std::make_shared<int>(7);
                    });
            });
    }
    for (std::thread& caller : callers)
    {
        caller.join();
    }
    EXPECT_EQ(made.load(), 1);
    for (const auto& object : seen)
    {
        EXPECT_EQ(object, seen[0]);
    }
    EXPECT_EQ(slot.Take(), seen[0]);
    EXPECT_EQ(slot.Get(), nullptr);
}

TEST(SharedSlotTest, CreationThatThrowsLeavesTheSlotEmpty)
{
    klplatform::SharedSlot<int> slot;
    EXPECT_THROW(slot.GetOrCreate([]() -> std::shared_ptr<int> { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(slot.Get(), nullptr);
    // The failed attempt must not count as the one creation: a later call runs its own function
    // and gets its object.
    EXPECT_EQ(*slot.GetOrCreate([] { return std::make_shared<int>(3); }), 3);
}

// The replaced object goes after the lock: its destructor may use the slot.
struct UsesTheSlotWhenDestroyed
{
    explicit UsesTheSlotWhenDestroyed(klplatform::SharedSlot<UsesTheSlotWhenDestroyed>& owner)
        : slot(owner)
    {
    }
    ~UsesTheSlotWhenDestroyed() { seenAtDestruction = slot.Get(); }
    klplatform::SharedSlot<UsesTheSlotWhenDestroyed>& slot;
    static inline std::shared_ptr<UsesTheSlotWhenDestroyed> seenAtDestruction;
};

TEST(SharedSlotTest, ReleasedObjectMayUseTheSlot)
{
    klplatform::SharedSlot<UsesTheSlotWhenDestroyed> slot;
    slot.Set(std::make_shared<UsesTheSlotWhenDestroyed>(slot));
    const auto next = std::make_shared<UsesTheSlotWhenDestroyed>(slot);
    slot.Set(next);
    EXPECT_EQ(UsesTheSlotWhenDestroyed::seenAtDestruction, next);
    // The static would otherwise keep next alive beyond the slot that its destructor reads. With
    // both references dropped here, the local pointer is the last owner; it dies before slot does
    // and finds it empty.
    UsesTheSlotWhenDestroyed::seenAtDestruction.reset();
    slot.Set(nullptr);
}

}  // namespace

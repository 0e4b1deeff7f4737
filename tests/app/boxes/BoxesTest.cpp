/*
 * Checks three small ownership helpers: a per-class shared instance that lives until a reset, a
 * box that ends a signal subscription when dropped, and a box that shares ownership of an object.
 * Weak pointers show when the last owner is gone.
 */
#include <gtest/gtest.h>

#include <boost/signals2/signal.hpp>

#include "app/boxes/KLSingleton.h"
#include "app/boxes/SharedPointerContainer.h"
#include "app/boxes/SignalsConnection.h"

namespace
{

struct First : KLSingleton<First>
{
    // Counts constructions over the whole process and is not set back, so tests compare
    // differences.
    static inline int made = 0;
    First() { ++made; }
};
struct Second : KLSingleton<Second>
{
};

TEST(KLSingletonTest, OneInstancePerClassUntilReset)
{
    KLSingletonTable::ResetSharedInstances();
    const std::shared_ptr<First> first = First::SharedInstance();
    EXPECT_EQ(First::SharedInstance(), first);
    EXPECT_NE(static_cast<void*>(Second::SharedInstance().get()), static_cast<void*>(first.get()));

    const std::weak_ptr<First> old = first;
    const int madeBefore = First::made;
    First::ResetSharedInstances();
    EXPECT_FALSE(old.expired());  // still held here, but no longer the shared one
    // The first variable still owns the old instance, so its address cannot be reused and the
    // comparison is meaningful.
    EXPECT_NE(First::SharedInstance(), old.lock());
    EXPECT_EQ(First::made, madeBefore + 1);
}

TEST(KLSingletonTest, ReleasedByTheResetWhenNobodyElseHoldsIt)
{
    // The temporary shared pointer dies with this statement, leaving the singleton table as the
    // owner.
    std::weak_ptr<Second> old = Second::SharedInstance();
    KLSingletonTable::ResetSharedInstances();
    EXPECT_TRUE(old.expired());
}

TEST(SignalsConnectionTest, DroppingTheBoxEndsTheSubscription)
{
    boost::signals2::signal<void()> signal;
    int calls = 0;
    auto box = SignalsConnection::Create(signal.connect([&calls] { ++calls; }));
    signal();
    box.reset();
    signal();
    EXPECT_EQ(calls, 1);

    auto second = SignalsConnection::Create(signal.connect([&calls] { ++calls; }));
    second->DisconnectConnection();
    EXPECT_EQ(second->GetConnection(), nullptr);
    second->DisconnectConnection();
    signal();
    EXPECT_EQ(calls, 1);
}

TEST(SharedPointerContainerTest, CopiesShareTheObject)
{
    auto object = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = object;
    auto box = SharedPointerContainer::CreateWithSharedPointer(object);
    // From here the box alone keeps the object alive.
    object.reset();
    const auto copy = box->Copy();
    box.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*copy->Get<int>(), 7);
    EXPECT_NE(copy, SharedPointerContainer::CreateWithSharedPointer(copy->GetSharedPointer()));
}

}  // namespace

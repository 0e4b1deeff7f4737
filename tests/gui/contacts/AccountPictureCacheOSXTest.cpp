#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "gui/contacts/AccountPictureCacheOSX.h"

namespace klgui
{
namespace
{

// The instance's whole life in one case: the release is final for the
// process.
TEST(AccountPictureCacheOSXTest, OneStartedInstanceUntilTheReleaseThenNone)
{
    std::vector<std::shared_ptr<AccountPictureCacheOSX>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        threads.emplace_back([&seen, i] { seen[i] = AccountPictureCacheOSX::GetInstance(); });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    const auto held = seen.front();
    ASSERT_TRUE(held);
    for (const auto& instance : seen)
    {
        EXPECT_EQ(instance, held);
    }
    EXPECT_TRUE(held->IsStarted());
    EXPECT_FALSE(held->IsStopped());
    seen.clear();

    AccountPictureCacheOSX::ReleaseInstance();
    // A holder keeps a valid, stopped cache; nothing new is made.
    EXPECT_TRUE(held->IsStopped());
    EXPECT_FALSE(AccountPictureCacheOSX::GetInstance());
    AccountPictureCacheOSX::ReleaseInstance();
    EXPECT_FALSE(AccountPictureCacheOSX::GetInstance());
}

}  // namespace
}  // namespace klgui

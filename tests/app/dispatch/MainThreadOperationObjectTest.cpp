#include <gtest/gtest.h>

#include <memory>

#include "app/dispatch/MainThreadOperationObject.h"

namespace
{

TEST(MainThreadOperationObjectTest, StartRunsOnceAndReleasesTheCaptures)
{
    auto capture = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = capture;
    int runs = 0;
    auto box = MainThreadOperationObject::InitWithMainThreadOperation([&runs, capture] { ++runs; });
    capture.reset();

    box->Start();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(watch.expired()) << "the box still holds what the function captured";
    EXPECT_FALSE(box->MtOperation());
    box->Start();
    EXPECT_EQ(runs, 1);
}

TEST(MainThreadOperationObjectTest, StartAndReturnYieldsTheResultOrZeroWhenEmpty)
{
    auto box = MainThreadOperationObject::InitWithMainThreadReturnOperation([] { return -7L; });
    EXPECT_EQ(box->StartAndReturn(), -7L);
    EXPECT_FALSE(box->MtrOperation());
    EXPECT_EQ(box->StartAndReturn(), 0L);

    MainThreadOperationObject empty;
    empty.Start();  // does nothing
    EXPECT_EQ(empty.StartAndReturn(), 0L);

    // The two operations are independent.
    int runs = 0;
    empty.SetMtOperation([&runs] { ++runs; });
    empty.SetMtrOperation([] { return 3L; });
    EXPECT_EQ(empty.StartAndReturn(), 3L);
    EXPECT_TRUE(empty.MtOperation());
    empty.Start();
    EXPECT_EQ(runs, 1);
}

}  // namespace

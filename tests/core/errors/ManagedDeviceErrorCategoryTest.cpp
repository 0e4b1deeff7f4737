#include "core/errors/ManagedDeviceErrorCategory.h"

#include <gtest/gtest.h>

namespace
{

TEST(ManagedDeviceErrorCategoryTest, NamesAndMessages)
{
    const auto& category = Kolmarinth_ManagedDevice::GetErrorCategory();
    EXPECT_STREQ(category.name(), "ManagedDevice");
    EXPECT_EQ(category.message(10), "Wrong Password");
    EXPECT_EQ(category.message(18), "Not Connected");
    EXPECT_EQ(category.message(13), "unknown error 13");
    EXPECT_EQ(category.message(-1), "unknown error -1");
    const auto code = Kolmarinth_ManagedDevice::MakeErrorCode(12);
    EXPECT_EQ(&code.category(), &category);
    EXPECT_EQ(code.message(), "Bruteforce Protection");
}

}  // namespace

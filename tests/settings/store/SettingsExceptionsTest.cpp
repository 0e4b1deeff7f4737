#include "settings/store/SettingsExceptions.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(SettingsExceptionsTest, CodesAndMessages)
{
    const CEntryNotFoundException notFound(L"Foo");
    EXPECT_STREQ(notFound.what(), "Couldn't find Registry Key Foo");
    EXPECT_EQ(notFound.GetCode(), 3);
    EXPECT_EQ(notFound.GetKeyName(), L"Foo");
    EXPECT_STREQ(CSerializationException().what(), "");
    EXPECT_EQ(CSerializationException().GetCode(), 9);
}

}  // namespace
}  // namespace klhelper

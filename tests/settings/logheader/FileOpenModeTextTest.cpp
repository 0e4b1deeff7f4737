#include "settings/logheader/FileOpenModeText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace klhelper
{
namespace
{

TEST(FileOpenModeTextTest, ModesAndBinaryFlag)
{
    struct Case
    {
        std::uint32_t mode;
        std::uint16_t flags;
        const char* text;
    };
    const Case cases[] = {{0, 0, "r"}, {1, 1, "r+b"},    {2, 0, "w"},        {3, 1, "w+b"},
                          {4, 0, "a"}, {5, 1, "a+b"},    {6, 0, ""},         {6, 1, "b"},
                          {4, 2, "a"}, {4, 0x8000, "a"}, {0xFFFFFFFF, 0, ""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FileModeToString(c.mode, c.flags), c.text) << c.mode << "/" << c.flags;
    }
}

TEST(FileOpenModeTextTest, TimeStampsCountMicroseconds)
{
    std::int64_t first = 0;
    EXPECT_EQ(SetTimeStampNow(first), first);
    EXPECT_GT(first, 1.6e15);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::int64_t second = 0;
    SetTimeStampNow(second);
    EXPECT_GE(second - first, 20000);
    EXPECT_LT(second - first, 5000000);
}

}  // namespace
}  // namespace klhelper

#include "core/system/CoreLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace klhelper
{
namespace
{

TEST(CoreLibraryTest, PreparesOnceAndLeavesTheChecksumWorking)
{
    InitCoreLibrary();
    InitCoreLibrary();
    const unsigned char check[] = "123456789";
    EXPECT_EQ(crc32(0L, check, 9), 0xCBF43926u);  // the published CRC-32 check value
}

}  // namespace
}  // namespace klhelper

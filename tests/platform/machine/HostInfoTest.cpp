#include "platform/machine/HostInfo.h"

#include <gtest/gtest.h>

#include <fstream>

namespace klplatform
{
namespace
{

TEST(HostInfoTest, ReadsTheKernelHostName)
{
    std::ifstream kernelName("/proc/sys/kernel/hostname");
    std::string expected;
    if (!std::getline(kernelName, expected))
    {
        GTEST_SKIP() << "/proc/sys/kernel/hostname is not readable";
    }
    std::string name = "stale";
    ASSERT_TRUE(HostInfo::Create()->ReadHostName(name));
    EXPECT_EQ(name, expected);
}

}  // namespace
}  // namespace klplatform

#include "platform/machine/OSVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(OSVersionTest, ReleaseTextsGiveMajorAndMinor)
{
    struct Case
    {
        const char* release;
        bool valid;
        long major;
        long minor;
    };
    const Case cases[] = {{"6.1.0-18-amd64", true, 6, 1},
                          {"10.9.5", true, 10, 9},
                          {"5.15", true, 5, 15},
                          {"6", false, 0, 0},
                          {"6.", false, 0, 0},
                          {".1", false, 0, 0},
                          {"", false, 0, 0},
                          {"99999999999999999999.1", false, 0, 0}};
    for (const Case& c : cases)
    {
        long major = 0;
        long minor = 0;
        EXPECT_EQ(c.valid, klplatform::ParseReleaseMajorMinor(c.release, major, minor))
            << c.release;
        EXPECT_EQ(c.major, major) << c.release;
        EXPECT_EQ(c.minor, minor) << c.release;
    }
    long major = 0;
    long minor = 0;
    EXPECT_FALSE(klplatform::ParseReleaseMajorMinor(nullptr, major, minor));
}

TEST(OSVersionTest, TheThirdNumberFollowsOnlyRightBehindTheSecond)
{
    struct Case
    {
        const char* release;
        long bugFix;
    };
    const Case cases[] = {{"6.1.0-18-amd64", 0}, {"10.9.5", 5},     {"5.15", 0},
                          {"5.15.-1", 0},        {"5.15.7-rc1", 7}, {"4.19.99999", 99999}};
    for (const Case& c : cases)
    {
        klplatform::OSVersionNumbers version;
        ASSERT_TRUE(klplatform::ParseReleaseVersion(c.release, version)) << c.release;
        EXPECT_EQ(c.bugFix, version.bugFix) << c.release;
    }
}

TEST(OSVersionTest, ComparisonsLeaveTheBugFixNumberOut)
{
    const klplatform::OSVersionNumbers running{10, 9, 5};
    EXPECT_EQ(0, klplatform::CompareOSVersion(running, 10, 9));
    EXPECT_LT(0, klplatform::CompareOSVersion(running, 10, 8));
    EXPECT_LT(0, klplatform::CompareOSVersion(running, 9, 12));
    EXPECT_GT(0, klplatform::CompareOSVersion(running, 10, 10));
    EXPECT_GT(0, klplatform::CompareOSVersion(running, 11, 0));
}

TEST(OSVersionTest, TheTextsAgreeWithTheKernelRelease)
{
    klplatform::OSVersionNumbers version;
    ASSERT_TRUE(klplatform::OSVersionTriple(version));
    EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor),
              klplatform::OSVersionString());
    EXPECT_EQ(klplatform::OSVersionString() + "." + std::to_string(version.bugFix),
              klplatform::OSVersionLongString());
    EXPECT_TRUE(klplatform::OSVersionIsEqualTo(version.major, version.minor));
    EXPECT_TRUE(klplatform::OSVersionIsGreaterThan(version.major, version.minor - 1));
    EXPECT_TRUE(klplatform::OSVersionIsLessThan(version.major + 1, 0));
}

}  // namespace

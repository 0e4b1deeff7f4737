#include "platform/machine/OSVersion.h"

#include <gtest/gtest.h>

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

}  // namespace

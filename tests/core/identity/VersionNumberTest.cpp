/*
 * Checks how VersionNumber turns a text into three numbers, a security level and a kept text, and
 * how operator< ranks the results. A table drives the parsing test, and each row carries its text
 * as a trace, so a failure names the input.
 */
#include "core/identity/VersionNumber.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(VersionNumberTest, TextsReadAsTheirNumbersAndLevel)
{
    struct Case
    {
        std::wstring text;
        std::uint32_t major;
        std::uint32_t minor;
        std::uint32_t build;
        std::int32_t level;
        std::wstring kept;
    };
    // A part that is missing, empty or unreadable counts as 0 and does not shift the later ones:
    // "10..5" gives 10, 0, 5. A number too large for 32 bits also gives 0, while the 1 after it is
    // still read.
    const Case cases[] = {
        {L"10.0.41404 PH", 10, 0, 41404, 1, L"10.0.41404 PH"},
        {L"v10.2.3b", 10, 2, 3, 1, L"v10.2.3b"},
        {L"10.1/SecCritical", 10, 1, 0, 3, L""},
        {L"10/SecHigh/SecExtreme", 10, 0, 0, 2, L""},
        {L"none", 0, 0, 0, 1, L"none"},
        {L"7", 7, 0, 0, 1, L"7"},
        {L"10..5", 10, 0, 5, 1, L"10..5"},
        {L"15.2.3 PH", 15, 2, 3, 1, L"15.2.3 PH"},
        {L"1.x2.3", 1, 0, 3, 1, L"1.x2.3"},
        {L"99999999999.1", 0, 1, 0, 1, L"99999999999.1"},
        {L"", 0, 0, 0, 1, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const VersionNumber version(c.text);
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.build, c.build);
        EXPECT_EQ(version.securityLevel, c.level);
        EXPECT_EQ(version.text, c.kept);
    }
}

TEST(VersionNumberTest, VersionsOrderByTheirNumbersOnly)
{
    EXPECT_TRUE(VersionNumber(L"9.9.9") < VersionNumber(L"10.0.0"));
    EXPECT_TRUE(VersionNumber(L"10.0.41404") < VersionNumber(L"10.1.0"));
    EXPECT_FALSE(VersionNumber(L"10.1.0") < VersionNumber(L"10.0.41404"));
    EXPECT_TRUE(VersionNumber(L"10.1.2") < VersionNumber(L"10.1.3"));
    // Neither side is less than the other, so versions that differ only in level rank as equal.
    EXPECT_FALSE(VersionNumber(L"10.1.3/SecHigh") < VersionNumber(L"10.1.3"));
    EXPECT_FALSE(VersionNumber(L"10.1.3") < VersionNumber(L"10.1.3/SecHigh"));
}

}  // namespace
}  // namespace klhelper

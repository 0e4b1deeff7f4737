/*
 * Checks how RemoteScreenProbe reads its list of points from text, and what it logs when it looks
 * at a bitmap. Parsing is all or nothing, and Written turns its result into text so that a refusal
 * and a list compare alike. Looking is tested with a fixed clock value and three looks at one
 * changing bitmap, of which two may leave a line.
 */
#include "gui/client/screen/RemoteScreenProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

// A refused text becomes "none", which stays distinct from an empty list, written as an empty
// string.
std::string Written(const std::optional<std::vector<RemoteScreenProbe::Point>>& points)
{
    if (!points)
    {
        return "none";
    }
    std::string text;
    for (const auto& point : *points)
    {
        text += (text.empty() ? "" : " ") + std::to_string(point.x) + "/" + std::to_string(point.y);
    }
    return text;
}

TEST(RemoteScreenProbeTest, ThePointsAreReadAsNamedOrNotAtAll)
{
    struct Case
    {
        const char* text;
        const char* points;
    };
    // Coordinates run from 0 to 65535. "000001" is refused although its value is in range, as are
    // signs, blanks, empty parts and a comma at either end.
    const Case cases[] = {
        {"16:280", "16/280"}, {"0:0,65535:65535,7:1", "0/0 65535/65535 7/1"},
        {"", "none"},         {"1:2,", "none"},
        {",1:2", "none"},     {"1:", "none"},
        {":2", "none"},       {"1", "none"},
        {"1:2:3", "none"},    {"65536:0", "none"},
        {"000001:0", "none"}, {"-1:2", "none"},
        {"1 :2", "none"},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(Written(RemoteScreenProbe::ParsePoints(each.text)), each.points) << each.text;
    }
    // 1,024 points are the most that is taken; one more refuses the whole list.
    std::string most;
    for (int i = 0; i < 1024; ++i)
    {
        most += (most.empty() ? "" : ",") + std::to_string(i) + ":0";
    }
    ASSERT_TRUE(RemoteScreenProbe::ParsePoints(most));
    EXPECT_FALSE(RemoteScreenProbe::ParsePoints(most + ",1:1"));
}

TEST(RemoteScreenProbeTest, AChangeOfThePointsIsLoggedWithItsTime)
{
    kltest::LogFileCapture log;
    klshared::CBitmapBuffer bitmap(8, 4, 32, 0, klshared::Dimensions{},
                                   klshared::CBitmapBuffer::ColorFormat::Default);
    std::fill(bitmap.GetData(), bitmap.GetData() + bitmap.GetSize(), 0);
    // The last point lies outside the bitmap and reads as black.
    RemoteScreenProbe probe({{1, 0}, {7, 3}, {8, 0}});
    const std::chrono::steady_clock::time_point at(std::chrono::microseconds(1234567));
    probe.Look(bitmap, at);
    *bitmap.Pixel32(7, 3) = 0xFFFF8000u;
    // The look 5 us later gives 1234567 + 5 = 1234572. The colour is logged without its alpha,
    // 0xFFFF8000 as FF8000.
    probe.Look(bitmap, at + std::chrono::microseconds(5));
    // Another pixel changed, the points did not.
    *bitmap.Pixel32(0, 0) = 0xFF123456u;
    probe.Look(bitmap, at + std::chrono::microseconds(9));
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
    {
        // Drops whatever the log puts before the message, and lines from elsewhere.
        const auto found = line.find("Remote screen probe: ");
        if (found != std::string::npos)
        {
            lines.push_back(line.substr(found));
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Remote screen probe: at 1234567 us shows 000000,000000,000000",
                         "Remote screen probe: at 1234572 us shows 000000,FF8000,000000"}));
}

}  // namespace
}  // namespace klgui

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/display/MonitorInfo.h"
#include "core/errors/CException.h"

namespace klshared
{
namespace
{

_devicemode Mode(std::int32_t width, std::int32_t height, std::int32_t bits, std::int32_t hertz)
{
    _devicemode mode;
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = bits;
    mode.frequency = hertz;
    return mode;
}

TEST(DisplayModesTest, ListsSplitIntoSortedModes)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<_devicemode> modes;
    };
    const Case cases[] = {
        {L"", {}},
        {L";,;", {}},
        {L"1920x1080x32x60", {Mode(1920, 1080, 32, 60)}},
        {L"1024x768x32x60;800x600x16x60,,1280X1024x32x75",
         {Mode(800, 600, 16, 60), Mode(1024, 768, 32, 60), Mode(1280, 1024, 32, 75)}},
        // Equal widths by height; runs of "x" count as one.
        {L"1024x768xx32x60,1024x600x32x60", {Mode(1024, 600, 32, 60), Mode(1024, 768, 32, 60)}},
        // Not four parts: a zero mode, still listed.
        {L"1024x768x32", {Mode(0, 0, 0, 0)}},
        {L"+800x-600x16x60", {Mode(800, -600, 16, 60)}},
        {L"2147483647x1x1x-2147483648", {Mode(2147483647, 1, 1, -2147483647 - 1)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        const auto modes = CMonitorInfo::ParseDisplayModes(c.text);
        ASSERT_TRUE(modes);
        EXPECT_EQ(*modes, c.modes);
        for (const _devicemode& mode : *modes)
        {
            EXPECT_EQ(mode.size, 20);
        }
    }
}

TEST(DisplayModesTest, PartsThatAreNoNumbersAreRefused)
{
    for (const wchar_t* text : {L"1024x768x32x6O", L"1024x768x32x+", L"1024x768x32x2147483648",
                                L"800x600x16x60;axbxcxd", L"1024x 768x32x60"})
    {
        SCOPED_TRACE(std::string(text, text + std::wcslen(text)));
        EXPECT_THROW(CMonitorInfo::ParseDisplayModes(text), klhelper::CException);
    }
}

}  // namespace
}  // namespace klshared

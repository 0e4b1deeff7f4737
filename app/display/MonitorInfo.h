#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace klshared
{

// The number of monitors attached; the headless display has one.
int GetMonitorCount();

// One display mode of a list of screen resolutions.
struct _devicemode
{
    std::uint16_t size = 20;
    std::int32_t bitsPerPixel = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frequency = 0;

    bool operator==(const _devicemode& other) const
    {
        return size == other.size && bitsPerPixel == other.bitsPerPixel && width == other.width &&
               height == other.height && frequency == other.frequency;
    }
};

// The monitors of this computer, as far as the code built so far needs them.
class CMonitorInfo
{
public:
    // The modes of a text such as "1024x768x32x60;800x600x16x60": pieces
    // split at "," and ";", each "width x height x bits x frequency" (split
    // at "x" and "X"); a piece without exactly four parts gives an all-zero
    // mode. Sorted by width, then height. Throws klhelper::CException for a
    // part that is not a 32-bit decimal number.
    static std::shared_ptr<std::vector<_devicemode>> ParseDisplayModes(const std::wstring& text);
};

}  // namespace klshared

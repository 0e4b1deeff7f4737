#include "codec/jpeg/JpegHeaderWalker.h"

namespace klshared
{
namespace
{

constexpr std::uint8_t kSOI = 0xD8;
constexpr std::uint8_t kEOI = 0xD9;
constexpr std::uint8_t kSOS = 0xDA;
constexpr std::uint8_t kDQT = 0xDB;
constexpr std::uint8_t kDHT = 0xC4;
constexpr std::uint8_t kAPP0 = 0xE0;
constexpr std::uint8_t kCOM = 0xFE;

bool Skippable(std::uint8_t marker)
{
    return marker == kDQT || marker == kDHT || marker == kAPP0 || marker == kCOM ||
           (marker >= 0xF0 && marker <= 0xF7);
}

bool IsFrameHeader(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xC2;
}

// The offset of the frame header's marker, or `length` when there is none.
// A frame header is reported only when its height and width fields fit.
std::size_t FindFrameHeader(const std::uint8_t* data, std::size_t length, std::size_t& segmentEnd)
{
    std::size_t at = 0;
    while (at + 2 <= length)
    {
        if (data[at] != 0xFF)
        {
            return length;
        }
        const std::uint8_t marker = data[at + 1];
        if (marker == kSOI || marker == kEOI)
        {
            at += 2;
            continue;
        }
        if (at + 4 > length)
        {
            return length;
        }
        const std::size_t segment = static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3];
        if (segment < 2 || at + 2 + segment > length)
        {
            return length;
        }
        if (IsFrameHeader(marker))
        {
            if (segment < 7)
            {
                return length;
            }
            segmentEnd = at + 2 + segment;
            return at;
        }
        if (marker == kSOS)
        {
            at += 2 + segment;
            while (at < length && !(data[at] == 0xFF && at + 1 < length && data[at + 1] != 0x00))
            {
                ++at;
            }
            continue;
        }
        if (!Skippable(marker))
        {
            return length;
        }
        at += 2 + segment;
    }
    return length;
}

}  // namespace

bool WriteJpegFrameSize(std::uint8_t* data, std::size_t length, std::uint16_t width,
                        std::uint16_t height)
{
    std::size_t end = 0;
    const std::size_t at = data == nullptr ? length : FindFrameHeader(data, length, end);
    if (at >= length)
    {
        return false;
    }
    // Marker (2), length (2), precision (1), height (2), width (2).
    data[at + 5] = static_cast<std::uint8_t>(height >> 8);
    data[at + 6] = static_cast<std::uint8_t>(height);
    data[at + 7] = static_cast<std::uint8_t>(width >> 8);
    data[at + 8] = static_cast<std::uint8_t>(width);
    return true;
}

std::size_t ClearJpegFrameSize(std::uint8_t* data, std::size_t length)
{
    std::size_t end = 0;
    const std::size_t at = data == nullptr ? length : FindFrameHeader(data, length, end);
    if (at >= length)
    {
        return 0;
    }
    for (std::size_t i = 5; i < 9; ++i)
    {
        data[at + i] = 0;
    }
    return end;
}

}  // namespace klshared

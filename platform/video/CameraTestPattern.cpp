#include "platform/video/CameraTestPattern.h"

#include <algorithm>
#include <cmath>

namespace klplatform
{

namespace
{

// The pattern's geometry, in units (pixels at 320 × 240).
constexpr int kPatternBaseWidth = 320;
constexpr int kPatternBaseHeight = 240;
constexpr int kPatternBandHeight = 56;
constexpr int kPatternCellWidth = 16;
constexpr int kPatternCellHeight = 24;
constexpr int kPatternSquareSide = 32;
constexpr int kPatternSquareStep = 4;
constexpr std::uint8_t kPatternBandGrey = 128;
constexpr int kPatternMarker[4] = {1, 0, 1, 0};

struct PatternRgb
{
    std::uint8_t r, g, b;
};

// 75 % bars, as a studio picture shows them.
constexpr PatternRgb kPatternBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

int PatternUnit(int width, int height)
{
    if (width <= 0 || height <= 0 || width % kPatternBaseWidth != 0)
    {
        return 0;
    }
    const int unit = width / kPatternBaseWidth;
    return height == unit * kPatternBaseHeight ? unit : 0;
}

// Cell `cell` of counter row `row` (0 or 1) in frame `frame`: white or black.
bool PatternCellWhite(std::uint64_t frame, int row, int cell)
{
    if (cell < 4)
    {
        return kPatternMarker[cell] != 0;
    }
    const int bit = CameraTestPattern::kCounterBits - 1 - (cell - 4);
    const bool set = ((frame >> bit) & 1U) != 0;
    return row == 0 ? set : !set;
}

// The colour of pixel (x, y) in units (fractions allowed through integer
// pixel positions divided by the unit).
PatternRgb PatternPixel(std::uint64_t frame, int unit, int label, int x, int y)
{
    const int bandTop = (kPatternBaseHeight - kPatternBandHeight) * unit;
    if (y >= bandTop)
    {
        const int row = (y - bandTop) / (kPatternCellHeight * unit);
        if (row < 2)
        {
            const int cell = x / (kPatternCellWidth * unit);
            const std::uint8_t value = PatternCellWhite(frame, row, cell) ? 255 : 0;
            return {value, value, value};
        }
        return {kPatternBandGrey, kPatternBandGrey, kPatternBandGrey};
    }
    const int travel = (kPatternBaseWidth - kPatternSquareSide) * unit;
    const int left = static_cast<int>((frame * kPatternSquareStep * unit) % travel);
    const int top = (bandTop - kPatternSquareSide * unit) / 2;
    if (x >= left && x < left + kPatternSquareSide * unit && y >= top &&
        y < top + kPatternSquareSide * unit)
    {
        return {255, 255, 255};
    }
    const int bar = x * 8 / (kPatternBaseWidth * unit);
    const int kinds = CameraTestPattern::kLabels;
    return kPatternBars[(bar + (label % kinds + kinds) % kinds) % 8];
}

std::uint8_t PatternClamp(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

constexpr int kPatternRowKinds = 5;

int PatternRowKind(int unit, int y)
{
    const int bandTop = (kPatternBaseHeight - kPatternBandHeight) * unit;
    if (y >= bandTop)
    {
        return 2 + std::min((y - bandTop) / (kPatternCellHeight * unit), 2);
    }
    const int top = (bandTop - kPatternSquareSide * unit) / 2;
    return y >= top && y < top + kPatternSquareSide * unit ? 1 : 0;
}

// Row `y` of the picture in `pixelFormat`.
void PatternLine(std::uint64_t frame, int unit, int label, int y, std::uint32_t pixelFormat,
                 int width, std::uint8_t* row)
{
    if (pixelFormat == kCameraPixelFormatBgra)
    {
        for (int x = 0; x < width; ++x)
        {
            const PatternRgb pixel = PatternPixel(frame, unit, label, x, y);
            row[4 * x] = pixel.b;
            row[4 * x + 1] = pixel.g;
            row[4 * x + 2] = pixel.r;
            row[4 * x + 3] = 255;
        }
        return;
    }
    // 4:2:2: one chroma pair for two pixels, from their mean (every edge of
    // the pattern lies on an even column, so both are alike).
    for (int x = 0; x < width; x += 2)
    {
        const PatternRgb left = PatternPixel(frame, unit, label, x, y);
        const PatternRgb right = PatternPixel(frame, unit, label, x + 1, y);
        const auto first = CameraTestPattern::ToYcbcr(left.r, left.g, left.b);
        const auto second = CameraTestPattern::ToYcbcr(right.r, right.g, right.b);
        const auto mean = [](std::uint8_t a, std::uint8_t b)
        { return static_cast<std::uint8_t>((a + b + 1) / 2); };
        const std::uint8_t cb = mean(first.cb, second.cb);
        const std::uint8_t cr = mean(first.cr, second.cr);
        std::uint8_t* pair = row + 2 * x;
        if (pixelFormat == kCameraPixelFormatYuvs)
        {
            pair[0] = first.y;
            pair[1] = cb;
            pair[2] = second.y;
            pair[3] = cr;
        }
        else
        {
            pair[0] = cb;
            pair[1] = first.y;
            pair[2] = cr;
            pair[3] = second.y;
        }
    }
}

}  // namespace

bool CameraTestPattern::SupportsSize(int width, int height)
{
    return PatternUnit(width, height) != 0;
}

int CameraTestPattern::BytesPerPixel(std::uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case kCameraPixelFormatYuvs:
        case kCameraPixelFormat2vuy:
            return 2;
        case kCameraPixelFormatBgra:
            return 4;
        default:
            return 0;
    }
}

CameraTestPattern::Ycbcr CameraTestPattern::ToYcbcr(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    Ycbcr out;
    out.y = PatternClamp(16 + luma * 219.0 / 255.0);
    out.cb = PatternClamp(128 + (b - luma) / 1.772 * 224.0 / 255.0);
    out.cr = PatternClamp(128 + (r - luma) / 1.402 * 224.0 / 255.0);
    return out;
}

std::vector<std::uint8_t> CameraTestPattern::RenderRgb(std::uint64_t frame, int width, int height,
                                                       int label)
{
    const int unit = PatternUnit(width, height);
    if (unit == 0)
    {
        return {};
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const PatternRgb pixel = PatternPixel(frame, unit, label, x, y);
            *out++ = pixel.r;
            *out++ = pixel.g;
            *out++ = pixel.b;
        }
    }
    return rgb;
}

bool CameraTestPattern::Render(std::uint64_t frame, std::uint32_t pixelFormat, int width,
                               int height, std::uint8_t* buffer, std::size_t bytesPerRow, int label)
{
    const int unit = PatternUnit(width, height);
    const int bytesPerPixel = BytesPerPixel(pixelFormat);
    if (unit == 0 || bytesPerPixel == 0 || buffer == nullptr ||
        bytesPerRow < static_cast<std::size_t>(width) * bytesPerPixel)
    {
        return false;
    }
    // Rows come in five kinds (bars, bars with the square, the two counter
    // rows, the band's grey): each kind is drawn once and copied, which
    // keeps a picture well within the frame interval in a debug build.
    const std::size_t lineBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    std::vector<std::uint8_t> lines[kPatternRowKinds];
    for (int y = 0; y < height; ++y)
    {
        std::vector<std::uint8_t>& line = lines[PatternRowKind(unit, y)];
        if (line.empty())
        {
            line.resize(lineBytes);
            PatternLine(frame, unit, label, y, pixelFormat, width, line.data());
        }
        std::copy(line.begin(), line.end(), buffer + static_cast<std::size_t>(y) * bytesPerRow);
    }
    return true;
}

std::optional<std::uint32_t> CameraTestPattern::ReadCounter(const std::uint8_t* rgb, int width,
                                                            int height, std::size_t bytesPerRow)
{
    if (rgb == nullptr || width < kCells || height < kPatternBaseHeight / kPatternCellHeight ||
        bytesPerRow < static_cast<std::size_t>(width) * 3)
    {
        return std::nullopt;
    }
    // The mean luma of the middle half of each cell, wherever the scaled
    // picture puts it.
    const auto cellWhite = [&](int row, int cell)
    {
        const double cellTop = kPatternBaseHeight - kPatternBandHeight + row * kPatternCellHeight;
        const int x0 =
            static_cast<int>((cell + 0.25) * kPatternCellWidth * width / kPatternBaseWidth);
        const int x1 =
            static_cast<int>((cell + 0.75) * kPatternCellWidth * width / kPatternBaseWidth);
        const int y0 =
            static_cast<int>((cellTop + 0.25 * kPatternCellHeight) * height / kPatternBaseHeight);
        const int y1 =
            static_cast<int>((cellTop + 0.75 * kPatternCellHeight) * height / kPatternBaseHeight);
        double sum = 0;
        int count = 0;
        for (int y = y0; y <= std::min(y1, height - 1); ++y)
        {
            const std::uint8_t* line = rgb + static_cast<std::size_t>(y) * bytesPerRow;
            for (int x = x0; x <= std::min(x1, width - 1); ++x)
            {
                sum += 0.299 * line[3 * x] + 0.587 * line[3 * x + 1] + 0.114 * line[3 * x + 2];
                ++count;
            }
        }
        return count > 0 && sum / count >= 128;
    };
    std::uint32_t value = 0;
    for (int cell = 0; cell < kCells; ++cell)
    {
        const bool first = cellWhite(0, cell);
        const bool second = cellWhite(1, cell);
        if (cell < 4)
        {
            if (first != (kPatternMarker[cell] != 0) || second != first)
            {
                return std::nullopt;
            }
            continue;
        }
        if (first == second)
        {
            return std::nullopt;
        }
        value = (value << 1) | (first ? 1U : 0U);
    }
    return value;
}

}  // namespace klplatform

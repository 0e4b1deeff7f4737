/*
 * Paints a test pattern that depends on frame number, key count, size and motion alone, and reads
 * the two numbers back out of a bitmap. The geometry methods place the parts for both directions,
 * painting and reading; the cells' columns are worked out a second time while painting. RenderInto
 * prepares one row of bars, then fills each bitmap row from it, from the gradient or from the
 * counter's ground, and lays cells and block on top. No state is kept between calls, so frames can
 * be painted in any order.
 */
#include "ipc/desktop/screen/SyntheticScreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/errors/CException.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kBarColours[] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u,
                                         0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u};
constexpr std::uint32_t kBarCount = sizeof(kBarColours) / sizeof(kBarColours[0]);
constexpr std::uint32_t kMovingBlockColour = 0xFFFF8000u;
constexpr std::uint32_t kCounterGround = 0xFF808080u;
constexpr std::uint32_t kCounterOne = 0xFFFFFFFFu;
constexpr std::uint32_t kCounterZero = 0xFF000000u;
// Grid rows of the parts; every other row shows the bars alone.
constexpr std::uint32_t kBlockBandRow = 1;
constexpr std::uint32_t kGradientRow = 3;
constexpr std::uint32_t kCounterRow = 4;
// The counter's cells start this far from the left and top of its row.
constexpr std::uint32_t kCounterInset = 16;
// What the moving screen flips in every other frame.
constexpr std::uint32_t kEveryOtherFrameFlip = 0x00404040u;
// The key count's cells start this far below the counter's.
constexpr std::uint32_t kKeyCellsBelow = SyntheticScreen::kCounterCellHeight + 8;

// At width 1280 a bar is 160 pixels wide: x 159 gives bar 0, x 160 bar 1. For x below width the
// quotient stays within 0 to 7; the cap matters only for x at or past width.
std::uint32_t BarColour(std::uint32_t x, std::uint32_t width)
{
    const std::uint32_t bar = static_cast<std::uint32_t>(std::uint64_t{x} * kBarCount / width);
    return kBarColours[bar < kBarCount ? bar : kBarCount - 1];
}

// Red rises from left to right, green from top to bottom of the strip, blue
// falls against red: neighbouring pixels differ by a step or two, which
// photographs well, and the strip holds far more than 255 colours.
std::uint32_t GradientColour(std::uint32_t x, std::uint32_t row, std::uint32_t width)
{
    // The constructor's minimum width keeps the divisor above zero, and the last column gets
    // exactly 255.
    const std::uint32_t red = static_cast<std::uint32_t>(std::uint64_t{x} * 255 / (width - 1));
    // Rows 0 to 63 give 64 to 190 and blue stays within 128 to 255, so neither spills into the
    // next channel when packed.
    const std::uint32_t green = 64 + row * 2;
    const std::uint32_t blue = 255 - red / 2;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

CRect GridRow(std::uint32_t row, std::uint32_t width)
{
    const auto top = static_cast<std::int32_t>(row * SyntheticScreen::kGridSize);
    return CRect(0, top, static_cast<std::int32_t>(width),
                 top + static_cast<std::int32_t>(SyntheticScreen::kGridSize));
}

}  // namespace

SyntheticScreen::SyntheticScreen(std::uint32_t width, std::uint32_t height, Motion motion)
    : m_width(width), m_height(height), m_motion(motion)
{
    // The painting code relies on these limits: 288 pixels across hold the 32 inset cells and
    // leave the block room to travel, 320 down hold grid rows 0 to 4. At the upper limit the
    // pixels take 16384 x 16384 x 4 bytes, 1 GiB, which still fits a signed 32-bit size.
    if (width < kMinimumWidth || height < kMinimumHeight || width > 16384 || height > 16384)
    {
        throw klhelper::CException("synthetic screen of " + std::to_string(width) + "x" +
                                   std::to_string(height) + " pixels is out of range");
    }
}

std::shared_ptr<CBitmapBuffer> SyntheticScreen::Render(std::uint64_t frame,
                                                       std::uint32_t keys) const
{
    auto bitmap = std::make_shared<CBitmapBuffer>(m_width, m_height, 32, 0, Dimensions{},
                                                  CBitmapBuffer::ColorFormat::Default);
    RenderInto(frame, *bitmap, keys);
    return bitmap;
}

void SyntheticScreen::RenderInto(std::uint64_t frame, CBitmapBuffer& bitmap,
                                 std::uint32_t keys) const
{
    if (bitmap.GetBitsPerPixel() != 32 || bitmap.GetWidth() != m_width ||
        bitmap.GetHeight() != m_height)
    {
        throw klhelper::CException("synthetic screen: the bitmap does not fit the screen");
    }
    // Row by row from a row of bars, with the parts painted over it: a
    // sender renders every frame, so no pixel is worked out twice.
    // The moving screen scrolls, and every other frame its colours flip a
    // bit of each channel, so that no pixel of it stays the same.
    const bool moving = m_motion == Motion::Everything;
    // Colours are looked up at x + shift, so bars and gradient travel left while the block goes
    // right. At width 1280, frame 107 gives 1284 % 1280 = 4.
    const auto shift = moving ? static_cast<std::uint32_t>(frame * kBlockStep % m_width) : 0u;
    const std::uint32_t flip = moving && frame % 2 == 1 ? kEveryOtherFrameFlip : 0u;
    std::vector<std::uint32_t> bars(m_width);
    for (std::uint32_t x = 0; x < m_width; ++x)
    {
        bars[x] = BarColour((x + shift) % m_width, m_width) ^ flip;
    }
    const CRect block = GetBlock(frame);
    const CRect gradient = GetGradientStrip();
    const CRect counterRow = GetCounterRow();
    const CRect firstCell = GetCounterCell(0);
    const CRect firstKeyCell = GetKeyCell(0);
    // Keeps the low 32 bits: frame 4294967296 shows 0 again, and ReadCounter answers the frame
    // number modulo that.
    const auto counter = static_cast<std::uint32_t>(frame);
    const auto cells = [](std::uint32_t* row, std::uint32_t value)
    {
        for (std::uint32_t bit = 0; bit < kCounterBits; ++bit)
        {
            // Value 5 has bits 0 and 2 set, which turns cells 31 and 29 white, counted from the
            // left.
            const std::uint32_t colour =
                (value >> (kCounterBits - 1 - bit)) & 1 ? kCounterOne : kCounterZero;
            // Repeats the columns of GetCounterCell; the two must change together, or ReadCells
            // samples beside the painted cells.
            const std::uint32_t left = kCounterInset + bit * kCounterCellWidth;
            std::fill(row + left, row + left + kCounterCellWidth, colour);
        }
    };
    for (std::uint32_t y = 0; y < m_height; ++y)
    {
        std::uint32_t* row = bitmap.Pixel32(0, y);
        const auto line = static_cast<std::int32_t>(y);
        if (line >= gradient.top && line < gradient.bottom)
        {
            for (std::uint32_t x = 0; x < m_width; ++x)
            {
                row[x] = GradientColour((x + shift) % m_width,
                                        y - static_cast<std::uint32_t>(gradient.top), m_width) ^
                         flip;
            }
        }
        else if (line >= counterRow.top && line < counterRow.bottom)
        {
            std::fill(row, row + m_width, kCounterGround);
            if (line >= firstCell.top && line < firstCell.bottom)
            {
                cells(row, counter);
            }
            else if (line >= firstKeyCell.top && line < firstKeyCell.bottom)
            {
                cells(row, keys);
            }
        }
        else
        {
            std::copy(bars.begin(), bars.end(), row);
        }
        // Comes last because the block covers bars this row has just received. Its band is grid
        // row 1, so it cannot hide the gradient or the cells.
        if (line >= block.top && line < block.bottom)
        {
            std::fill(row + block.left, row + block.right, kMovingBlockColour);
        }
    }
}

CRect SyntheticScreen::GetBlockBand() const
{
    return GridRow(kBlockBandRow, m_width);
}

CRect SyntheticScreen::GetBlock(std::uint64_t frame) const
{
    // The + 1 lets the block touch the right edge: at width 1280 travel is 1233, so left is at
    // most 1232 and right at most 1280. Frame 103 gives 1236 % 1233 = 3, so a wrap need not
    // restart at 0.
    const std::uint64_t travel = m_width - kBlockSize + 1;
    const auto left = static_cast<std::int32_t>(frame * kBlockStep % travel);
    const CRect band = GetBlockBand();
    const auto inset = static_cast<std::int32_t>((kGridSize - kBlockSize) / 2);
    return CRect(left, band.top + inset, left + static_cast<std::int32_t>(kBlockSize),
                 band.top + inset + static_cast<std::int32_t>(kBlockSize));
}

CRect SyntheticScreen::GetGradientStrip() const
{
    return GridRow(kGradientRow, m_width);
}

CRect SyntheticScreen::GetCounterRow() const
{
    return GridRow(kCounterRow, m_width);
}

CRect SyntheticScreen::GetCounterCell(std::uint32_t bit) const
{
    const auto left = static_cast<std::int32_t>(kCounterInset + bit * kCounterCellWidth);
    const auto top = GetCounterRow().top + static_cast<std::int32_t>(kCounterInset);
    return CRect(left, top, left + static_cast<std::int32_t>(kCounterCellWidth),
                 top + static_cast<std::int32_t>(kCounterCellHeight));
}

CRect SyntheticScreen::GetKeyCell(std::uint32_t bit) const
{
    CRect cell = GetCounterCell(bit);
    cell.top += static_cast<std::int32_t>(kKeyCellsBelow);
    cell.bottom += static_cast<std::int32_t>(kKeyCellsBelow);
    return cell;
}

std::uint32_t SyntheticScreen::ReadCounter(const CBitmapBuffer& bitmap) const
{
    return ReadCells(bitmap, GetCounterCell(0).top);
}

std::uint32_t SyntheticScreen::ReadKeys(const CBitmapBuffer& bitmap) const
{
    return ReadCells(bitmap, GetKeyCell(0).top);
}

// Takes the columns from the counter's cells for both numbers, which holds because GetKeyCell
// moves a cell only downwards; `top` picks the line of cells.
std::uint32_t SyntheticScreen::ReadCells(const CBitmapBuffer& bitmap, std::int32_t top) const
{
    if (bitmap.GetBitsPerPixel() != 32 || bitmap.GetWidth() != m_width ||
        bitmap.GetHeight() != m_height)
    {
        throw klhelper::CException("synthetic screen: the bitmap does not fit the screen");
    }
    std::uint32_t counter = 0;
    for (std::uint32_t bit = 0; bit < kCounterBits; ++bit)
    {
        const CRect cell = GetCounterCell(bit);
        const std::uint32_t pixel =
            *bitmap.Pixel32(static_cast<std::uint32_t>(cell.left) + kCounterCellWidth / 2,
                            static_cast<std::uint32_t>(top) + kCounterCellHeight / 2);
        // Green alone decides: it is 255 in a white cell and 0 in a black one, and the grey's own
        // 128 reads as 0. A cell whose colour was moderately altered by lossy coding still gives
        // its bit.
        const std::uint32_t green = (pixel >> 8) & 0xFF;
        counter = counter << 1 | (green > ((kCounterGround >> 8) & 0xFF) ? 1u : 0u);
    }
    return counter;
}

}  // namespace klshared

#pragma once

#include <cstdint>
#include <memory>

#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// The screen of the desktop process's stand-in: a test pattern that changes
// from frame to frame, so that a supporter's remote screen has something to
// show and a test something to compare with. Each frame is a function of its
// number alone, so a test can make the same picture again.
//
// The picture is laid out on the grid of `kGridSize` blocks, so that the
// parts that change (the moving block, the frame counter) and the part that
// photographs badly (the gradient strip, the only part with many colours)
// never share a block of the grid:
// - colour bars over the whole screen, white, yellow, cyan, green, magenta,
//   red, blue and black from left to right;
// - a band of one grid row in which a square block moves to the right by
//   `kBlockStep` pixels a frame, wrapping at the right edge;
// - a strip of one grid row holding a smooth gradient;
// - one grid row holding the frame number as 32 cells, most significant bit
//   first, white for 1 and black for 0, on a grey ground.
//
// Plain data, any thread.
class SyntheticScreen
{
public:
    static constexpr std::uint32_t kGridSize = 64;
    static constexpr std::uint32_t kBlockSize = 48;
    static constexpr std::uint32_t kBlockStep = 12;
    static constexpr std::uint32_t kCounterBits = 32;
    static constexpr std::uint32_t kCounterCellWidth = 8;
    static constexpr std::uint32_t kCounterCellHeight = 16;
    // The smallest screen that holds every part.
    static constexpr std::uint32_t kMinimumWidth = kCounterBits * kCounterCellWidth + 2 * 16;
    static constexpr std::uint32_t kMinimumHeight = 5 * kGridSize;

    // Throws CException for a screen smaller than the minimum or one whose
    // 32-bit bitmap could not be addressed.
    SyntheticScreen(std::uint32_t width, std::uint32_t height);

    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }

    // A new 32-bit bitmap of the screen's size showing frame `frame`.
    std::shared_ptr<CBitmapBuffer> Render(std::uint64_t frame) const;
    // Paints frame `frame` into a 32-bit bitmap of the screen's size; throws
    // CException for any other bitmap.
    void RenderInto(std::uint64_t frame, CBitmapBuffer& bitmap) const;

    // Where the parts are (right and bottom excluded).
    CRect GetBlockBand() const;
    CRect GetBlock(std::uint64_t frame) const;
    CRect GetGradientStrip() const;
    CRect GetCounterRow() const;
    // The cell of bit `bit` (0 the most significant) of the counter.
    CRect GetCounterCell(std::uint32_t bit) const;

    // The frame number the counter of a bitmap of this screen shows: each
    // cell read at its centre, brighter than grey counting as 1.
    std::uint32_t ReadCounter(const CBitmapBuffer& bitmap) const;

private:
    std::uint32_t m_width;
    std::uint32_t m_height;
};

}  // namespace klshared

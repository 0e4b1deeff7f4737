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
// number and of the count of keys the partner pressed, so a test can make the
// same picture again.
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
//   first, white for 1 and black for 0, on a grey ground, and below it the
//   count of keys the partner pressed, in cells of the same kind: each key
//   changes the screen, and a supporter can tell which key a frame shows.
// With `Motion::Everything` the bars and the gradient also move by
// `kBlockStep` pixels a frame and flip a bit of each channel every other
// frame: every pixel of them changes in every frame.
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

    enum class Motion
    {
        // The block alone moves.
        Block,
        // The whole screen moves.
        Everything,
    };

    // Throws CException for a screen smaller than the minimum or one whose
    // 32-bit bitmap could not be addressed.
    SyntheticScreen(std::uint32_t width, std::uint32_t height, Motion motion = Motion::Block);

    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }

    Motion GetMotion() const { return m_motion; }

    // A new 32-bit bitmap of the screen's size showing frame `frame` after
    // `keys` keys.
    std::shared_ptr<CBitmapBuffer> Render(std::uint64_t frame, std::uint32_t keys = 0) const;
    // Paints that frame into a 32-bit bitmap of the screen's size; throws
    // CException for any other bitmap.
    void RenderInto(std::uint64_t frame, CBitmapBuffer& bitmap, std::uint32_t keys = 0) const;

    // Where the parts are (right and bottom excluded).
    CRect GetBlockBand() const;
    CRect GetBlock(std::uint64_t frame) const;
    CRect GetGradientStrip() const;
    CRect GetCounterRow() const;
    // The cell of bit `bit` (0 the most significant) of the counter.
    CRect GetCounterCell(std::uint32_t bit) const;
    // The cell of bit `bit` of the key count, below that of the counter.
    CRect GetKeyCell(std::uint32_t bit) const;

    // The frame number the counter of a bitmap of this screen shows: each
    // cell read at its centre, brighter than grey counting as 1.
    std::uint32_t ReadCounter(const CBitmapBuffer& bitmap) const;
    // The key count a bitmap of this screen shows, read the same way.
    std::uint32_t ReadKeys(const CBitmapBuffer& bitmap) const;

private:
    std::uint32_t ReadCells(const CBitmapBuffer& bitmap, std::int32_t top) const;

    std::uint32_t m_width;
    std::uint32_t m_height;
    Motion m_motion;
};

}  // namespace klshared

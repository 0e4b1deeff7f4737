#pragma once

#include <cstdint>

// Which modifier keys are held, for platform-neutral code (the whiteboard's
// rectangle and ellipse tools). No state of its own; any thread.
namespace klui
{

// The flags word of the modifier keys held at this moment.
std::uint32_t GetCurrentModifierFlags();
// The Shift flag (0x20000) and the Control flag (0x40000) of that word.
std::uint32_t GetShiftKeyMask();
std::uint32_t GetControlKeyMask();

struct ShapePoint
{
    double x = 0;
    double y = 0;

    bool operator==(const ShapePoint& other) const { return x == other.x && y == other.y; }
};

// The two corners of a shape dragged out from `press` to `current`, as the
// modifier flags (read once per drag event) shape them: Control alone makes
// width and height equal, moving the current point onto the diagonal
// through the press point and keeping the smaller distance; Shift alone
// makes the press point the centre (the first corner becomes
// 2 x press - current). Any other flags word, both keys together or a key
// with another flag included, leaves the corners as they are.
struct ShapeCorners
{
    ShapePoint first;
    ShapePoint second;
};
ShapeCorners ShapeCornersForModifiers(ShapePoint press, ShapePoint current, std::uint32_t flags);

}  // namespace klui

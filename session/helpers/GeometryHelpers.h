#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "core/system/CRect.h"
#include "core/system/CSize.h"

namespace klshared
{

// A rectangle of the window layer's floating-point geometry: origin and
// size, as the platform's windows give them.
struct FloatRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Conversions between the integer geometry of the core code and the
// floating-point geometry of the window layer. Floats become integers by
// truncation toward zero, as the window layer's own conversions do.

// (left, top, width, height).
std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> RectToOriginAndSize(
    const CRect& rect);
// The rectangle from its minimum to its maximum corner.
CRect MakeCRectFromNSRect(const FloatRect& rect);
// A point or size of the window layer with the same values.
std::pair<double, double> MakeNSPointFromInts(std::int32_t x, std::int32_t y);
CSize MakeCSizeFromFloats(double width, double height);

}  // namespace klshared

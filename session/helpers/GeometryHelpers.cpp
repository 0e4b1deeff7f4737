#include "session/helpers/GeometryHelpers.h"

#include <algorithm>

namespace klshared
{
namespace
{
// Truncation toward zero, like a C cast of a float.
std::int32_t TruncateTowardZero(double value)
{
    return static_cast<std::int32_t>(value);
}
}  // namespace

std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> RectToOriginAndSize(
    const CRect& rect)
{
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

CRect MakeCRectFromNSRect(const FloatRect& rect)
{
    const double minX = std::min(rect.x, rect.x + rect.width);
    const double maxX = std::max(rect.x, rect.x + rect.width);
    const double minY = std::min(rect.y, rect.y + rect.height);
    const double maxY = std::max(rect.y, rect.y + rect.height);
    return CRect(TruncateTowardZero(minX), TruncateTowardZero(minY), TruncateTowardZero(maxX),
                 TruncateTowardZero(maxY));
}

std::pair<double, double> MakeNSPointFromInts(std::int32_t x, std::int32_t y)
{
    return {static_cast<double>(x), static_cast<double>(y)};
}

CSize MakeCSizeFromFloats(double width, double height)
{
    return CSize(TruncateTowardZero(width), TruncateTowardZero(height));
}

}  // namespace klshared

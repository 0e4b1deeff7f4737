#include "app/ui/ModifierKeys.h"

#include <cmath>

#include "platform/application/windows/input/ModifierKeys.h"

namespace klui
{
namespace
{

// `from` moved by `distance` towards `towards`.
double TowardsPoint(double from, double towards, double distance)
{
    return towards < from ? from - distance : from + distance;
}

}  // namespace

std::uint32_t GetCurrentModifierFlags()
{
    return klplatform::HeldModifierFlags();
}

std::uint32_t GetShiftKeyMask()
{
    return klplatform::kShiftKeyFlag;
}

std::uint32_t GetControlKeyMask()
{
    return klplatform::kControlKeyFlag;
}

ShapeCorners ShapeCornersForModifiers(ShapePoint press, ShapePoint current, std::uint32_t flags)
{
    if (flags == GetControlKeyMask())
    {
        const double dx = std::fabs(current.x - press.x);
        const double dy = std::fabs(current.y - press.y);
        if (dx > dy)
        {
            current.x = TowardsPoint(press.x, current.x, dy);
        }
        else
        {
            current.y = TowardsPoint(press.y, current.y, dx);
        }
    }
    if (flags == GetShiftKeyMask())
    {
        press = {2 * press.x - current.x, 2 * press.y - current.y};
    }
    return {press, current};
}

}  // namespace klui

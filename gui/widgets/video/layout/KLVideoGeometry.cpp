/*
 * Rounds and centres rectangles by value, without state.
 */
#include "gui/widgets/video/layout/KLVideoGeometry.h"

#include <cmath>

namespace klgui
{

KLVideoRect KLIntegralRect(const KLVideoRect& rect)
{
    // Negated so that NaN sizes count as empty too.
    if (!(rect.width > 0) || !(rect.height > 0))
    {
        return {};
    }
    // With x 10.6 and width 20, left is 10 and the right edge 30.6 becomes 31, so the width grows
    // to 21.
    const float left = std::floor(rect.x);
    const float bottom = std::floor(rect.y);
    return {left, bottom, std::ceil(rect.x + rect.width) - left,
            std::ceil(rect.y + rect.height) - bottom};
}

KLVideoRect KLCenterRectInRectHorizontally(const KLVideoRect& inner, const KLVideoRect& outer)
{
    KLVideoRect centred = inner;
    centred.x = outer.x + (outer.width - inner.width) / 2;
    return centred;
}

}  // namespace klgui

#pragma once

#include <algorithm>
#include <cstdint>

// The integer rectangle of the screen code: left and top belong to it, right
// and bottom do not (the wire form of screen updates is inclusive; the
// screen codec converts at its edge). A plain value type; a rectangle with
// right <= left or bottom <= top is empty.
//
// Width and height are 64-bit so that a rectangle from outside input with
// extreme coordinates cannot overflow while it is checked.
struct CRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b)
    {
    }

    constexpr std::int64_t Width() const
    {
        return static_cast<std::int64_t>(right) - static_cast<std::int64_t>(left);
    }
    constexpr std::int64_t Height() const
    {
        return static_cast<std::int64_t>(bottom) - static_cast<std::int64_t>(top);
    }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // All four values 0.
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr void SetRectEmpty() { *this = CRect(); }

    // True when `inner` lies wholly in this rectangle (an empty one always does).
    constexpr bool Contains(const CRect& inner) const
    {
        return inner.IsRectEmpty() || (inner.left >= left && inner.top >= top &&
                                       inner.right <= right && inner.bottom <= bottom);
    }

    // The common part; empty (all zero) when they do not overlap.
    constexpr CRect Intersect(const CRect& other) const
    {
        CRect result(std::max(left, other.left), std::max(top, other.top),
                     std::min(right, other.right), std::min(bottom, other.bottom));
        return result.IsRectEmpty() ? CRect() : result;
    }
    constexpr bool Overlaps(const CRect& other) const { return !Intersect(other).IsRectEmpty(); }

    // The smallest rectangle holding both; empty rectangles take no part.
    constexpr CRect Union(const CRect& other) const
    {
        if (other.IsRectEmpty())
        {
            return *this;
        }
        if (IsRectEmpty())
        {
            return other;
        }
        return CRect(std::min(left, other.left), std::min(top, other.top),
                     std::max(right, other.right), std::max(bottom, other.bottom));
    }

    constexpr bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }
};

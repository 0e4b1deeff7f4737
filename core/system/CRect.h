#pragma once

#include <algorithm>
#include <cstdint>

#include "core/system/CPoint.h"
#include "core/system/CSize.h"

// An integer rectangle: left, top, right, bottom; left and top belong to it,
// right and bottom do not. No member normalises it: a rectangle with
// right <= left or bottom <= top is empty. A plain value type; the four
// values lie in this order so that TopLeft and the pointer conversion can
// reach them.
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
    constexpr CRect(CPoint origin, CSize size)
        : left(origin.x), top(origin.y), right(origin.x + size.cx), bottom(origin.y + size.cy)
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
    constexpr CSize Size() const
    {
        return CSize(static_cast<std::int32_t>(Width()), static_cast<std::int32_t>(Height()));
    }
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    operator std::int32_t*() { return &left; }
    operator const std::int32_t*() const { return &left; }

    constexpr bool IsRectEmpty() const { return left >= right || top >= bottom; }
    // All four values 0.
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr void SetRectEmpty() { *this = CRect(); }

    constexpr void OffsetRect(CPoint offset)
    {
        left += offset.x;
        right += offset.x;
        top += offset.y;
        bottom += offset.y;
    }

    // True when `inner` lies wholly in this rectangle (an empty one always does).
    constexpr bool Contains(const CRect& inner) const
    {
        return inner.IsRectEmpty() || (inner.left >= left && inner.top >= top &&
                                       inner.right <= right && inner.bottom <= bottom);
    }

    // The common part; empty (all zero) when they do not overlap strictly in
    // both directions (rectangles that only touch do not overlap).
    constexpr CRect Intersect(const CRect& other) const
    {
        CRect result(std::max(left, other.left), std::max(top, other.top),
                     std::min(right, other.right), std::min(bottom, other.bottom));
        return result.IsRectEmpty() ? CRect() : result;
    }
    constexpr bool Overlaps(const CRect& other) const { return !Intersect(other).IsRectEmpty(); }

    // The smallest rectangle holding both; empty rectangles take no part,
    // wherever they lie.
    constexpr CRect Union(const CRect& other) const
    {
        if (other.IsRectEmpty())
        {
            return IsRectEmpty() ? CRect() : *this;
        }
        if (IsRectEmpty())
        {
            return other;
        }
        return CRect(std::min(left, other.left), std::min(top, other.top),
                     std::max(right, other.right), std::max(bottom, other.bottom));
    }

    // The same two in the assigning form: false when the result is empty.
    constexpr bool IntersectRect(const CRect& a, const CRect& b)
    {
        *this = a.Intersect(b);
        return !IsRectEmpty();
    }
    constexpr bool UnionRect(const CRect& a, const CRect& b)
    {
        *this = a.Union(b);
        return !IsRectEmpty();
    }

    constexpr bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }
};

static_assert(sizeof(CPoint) == 2 * sizeof(std::int32_t), "TopLeft views the first two values");

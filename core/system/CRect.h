#pragma once

#include <algorithm>
#include <cstdint>

#include "core/system/CPoint.h"
#include "core/system/CSize.h"

// An integer rectangle: left, top, right, bottom. No member normalises it.
// A plain value type; the four values lie in this order so that TopLeft and
// the pointer conversion can reach them.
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

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    operator std::int32_t*() { return &left; }
    operator const std::int32_t*() const { return &left; }

    constexpr bool IsRectEmpty() const { return left >= right || top >= bottom; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr void SetRectEmpty() { *this = CRect(); }

    constexpr void OffsetRect(CPoint offset)
    {
        left += offset.x;
        right += offset.x;
        top += offset.y;
        bottom += offset.y;
    }

    // The overlap; false, and all zero, when it is not strictly positive in
    // both directions (rectangles that only touch do not overlap).
    constexpr bool IntersectRect(const CRect& a, const CRect& b)
    {
        *this = CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
        if (IsRectEmpty())
        {
            SetRectEmpty();
            return false;
        }
        return true;
    }

    // The bounding rectangle of the non-empty ones; an empty rectangle adds
    // nothing, wherever it lies.
    constexpr bool UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty() && b.IsRectEmpty())
        {
            SetRectEmpty();
            return false;
        }
        if (a.IsRectEmpty() || b.IsRectEmpty())
        {
            *this = a.IsRectEmpty() ? b : a;
            return true;
        }
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
        return true;
    }

    constexpr bool operator!=(const CRect& other) const
    {
        return left != other.left || top != other.top || right != other.right ||
               bottom != other.bottom;
    }
    constexpr bool operator==(const CRect& other) const { return !(*this != other); }
};

static_assert(sizeof(CPoint) == 2 * sizeof(std::int32_t), "TopLeft views the first two values");

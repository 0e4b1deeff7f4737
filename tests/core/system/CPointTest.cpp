/*
 * Checks the point type's comparison and arithmetic, including which operations change the
 * receiver and how coordinates behave at the 32-bit limits.
 */
#include "core/system/CPoint.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace
{
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

void ExpectPoint(const CPoint& point, std::int32_t x, std::int32_t y)
{
    EXPECT_EQ(point.x, x);
    EXPECT_EQ(point.y, y);
}

TEST(CPointTest, ClearedPointEqualsOrigin)
{
    CPoint point(-7, 12);
    point.Clear();
    // Equality is tested throughout as the negation of !=, the operator under test here.
    EXPECT_FALSE(point != CPoint(0, 0));
}

TEST(CPointTest, InequalityNeedsOnlyOneDifferentCoordinate)
{
    const CPoint point(3, 4);
    EXPECT_FALSE(point != CPoint(3, 4));
    EXPECT_TRUE(point != CPoint(3, 5));
    EXPECT_TRUE(point != CPoint(2, 4));
    EXPECT_TRUE(point != CPoint(4, 3));
}

TEST(CPointTest, AddingAndOffsetAgreeAndReturnThePoint)
{
    CPoint added(10, -20);
    CPoint& same = (added += CPoint(5, 7));
    // Comparing addresses proves that += returns the point itself and not a copy, so calls can be
    // chained.
    EXPECT_EQ(&same, &added);
    ExpectPoint(added, 15, -13);

    CPoint offset(10, -20);
    EXPECT_EQ(&offset.Offset(5, 7), &offset);
    EXPECT_FALSE(offset != added);
}

TEST(CPointTest, SubtractionLeavesReceiverAndNegationCancels)
{
    const CPoint point(123, -456);
    ExpectPoint(point - point, 0, 0);
    ExpectPoint(point - CPoint(3, -6), 120, -450);
    ExpectPoint(point, 123, -456);

    CPoint sum = point;
    sum += -point;
    ExpectPoint(sum, 0, 0);
}

TEST(CPointTest, ArithmeticWrapsAroundLikeThirtyTwoBitIntegers)
{
    CPoint sum(kMax, kMin);
    sum += CPoint(1, -1);
    ExpectPoint(sum, kMin, kMax);

    ExpectPoint(CPoint(kMin, kMax) - CPoint(1, -1), kMax, kMin);
    // The negative of kMin does not fit in 32 bits and wraps back to kMin, while -kMax fits and is
    // kMin + 1.
    ExpectPoint(-CPoint(kMin, kMax), kMin, -kMax);
}

}  // namespace

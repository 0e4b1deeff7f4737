#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/helpers/GeometryHelpers.h"
#include "session/helpers/StringCompare.h"
#include "tests/support/LogFileCapture.h"

namespace klshared
{
namespace
{

TEST(GeometryHelpersTest, FloatsAreTruncatedTowardZero)
{
    const struct
    {
        FloatRect in;
        CRect out;
    } rects[] = {{{1.9, -1.9, 2.5, 2.5}, CRect(1, -1, 4, 0)},
                 {{-0.5, 0.5, -2.0, 3.2}, CRect(-2, 0, 0, 3)},
                 {{0, 0, 0, 0}, CRect(0, 0, 0, 0)}};
    for (const auto& entry : rects)
    {
        const CRect rect = MakeCRectFromNSRect(entry.in);
        EXPECT_EQ(std::make_tuple(rect.left, rect.top, rect.right, rect.bottom),
                  std::make_tuple(entry.out.left, entry.out.top, entry.out.right, entry.out.bottom))
            << entry.in.x << "," << entry.in.y;
    }
    EXPECT_EQ(MakeCSizeFromFloats(3.99, -0.5), CSize(3, 0));
    EXPECT_EQ(MakeCSizeFromFloats(-3.99, 7.0), CSize(-3, 7));
    EXPECT_EQ(RectToOriginAndSize(CRect(10, 20, 30, 60)), std::make_tuple(10, 20, 20, 40));
    EXPECT_EQ(MakeNSPointFromInts(-4, 9), std::make_pair(-4.0, 9.0));
    EXPECT_TRUE(CSize(1, 2) != CSize(1, 3));
}

TEST(StringCompareTest, EachModeAnswersItsQuestion)
{
    const struct
    {
        std::int32_t mode;
        bool before;  // ("a", "b")
        bool after;   // ("b", "a")
        bool equal;   // ("a", "a")
    } modes[] = {{1, true, false, false},
                 {2, false, true, false},
                 {4, true, false, true},
                 {3, false, false, false},
                 {0, false, false, false}};
    for (const auto& entry : modes)
    {
        SCOPED_TRACE(entry.mode);
        const StringCompare compare(entry.mode);
        const StringCompare copy(compare);
        EXPECT_EQ(compare(L"a", L"b"), entry.before);
        EXPECT_EQ(copy(L"b", L"a"), entry.after);
        EXPECT_EQ(compare(L"a", L"a"), entry.equal);
    }

    std::vector<std::wstring> names = {L"Cy", L"Ann", L"Bob", L"Ann"};
    std::sort(names.begin(), names.end(), MakeStringCompare());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Ann", L"Ann", L"Bob", L"Cy"}));
}

TEST(StringCompareTest, TheLocaleIsLoggedOnceHoweverManyPredicatesAreBuilt)
{
    // An earlier test of this process may have logged it already.
    kltest::LogFileCapture log;
    std::vector<StringCompare> predicates;
    for (const std::int32_t mode : {1, 2, 4, 1, 3})
    {
        predicates.emplace_back(mode);
        predicates.push_back(predicates.back());
    }
    predicates.push_back(MakeStringCompare());
    EXPECT_LE(log.CountContaining("StringCompare locale: "), 1u);
}

}  // namespace
}  // namespace klshared

#include <gtest/gtest.h>

#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/identity/Int64Id.h"
#include "core/system/CRect.h"
#include "network/routerclock/RouterTimeKeeper.h"
#include "session/helpers/ConferenceCallType.h"
#include "session/helpers/SessionHelpers.h"

namespace klshared
{
namespace
{

TEST(CRectTest, IntersectionAndUnion)
{
    const struct
    {
        const char* name;
        CRect a, b;
        bool intersects;
        CRect intersection;
        bool unites;
        CRect union_;
    } cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}, true, {0, 0, 20, 20}},
        {"touching", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {}, true, {0, 0, 20, 10}},
        {"empty elsewhere", {50, 50, 50, 60}, {1, 2, 3, 4}, false, {}, true, {1, 2, 3, 4}},
        {"both empty", {5, 5, 5, 5}, {1, 1, 0, 9}, false, {}, false, {}},
        {"inside",
         {0, 0, 100, 100},
         {10, 20, 30, 40},
         true,
         {10, 20, 30, 40},
         true,
         {0, 0, 100, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRect intersection(9, 9, 9, 9);
        EXPECT_EQ(intersection.IntersectRect(c.a, c.b), c.intersects);
        EXPECT_EQ(intersection, c.intersection);
        CRect united(9, 9, 9, 9);
        EXPECT_EQ(united.UnionRect(c.a, c.b), c.unites);
        EXPECT_EQ(united, c.union_);
    }
}

TEST(CRectTest, ShapeAndOffset)
{
    CRect rect(CPoint(-3, 4), CSize(10, 5));
    EXPECT_EQ(rect, CRect(-3, 4, 7, 9));
    EXPECT_EQ(rect.Width(), 10);
    EXPECT_EQ(rect.Size(), CSize(10, 5));
    rect.TopLeft() = CPoint(0, 0);
    EXPECT_EQ(rect, CRect(0, 0, 7, 9));
    const std::int32_t* values = rect;
    EXPECT_EQ(values[3], 9);
    rect.OffsetRect(CPoint(2, -1));
    EXPECT_EQ(rect, CRect(2, -1, 9, 8));
    EXPECT_FALSE(rect.IsRectNull());
    EXPECT_TRUE(CRect(3, 0, 1, 5).IsRectEmpty());  // not normalised
    rect.SetRectEmpty();
    EXPECT_TRUE(rect.IsRectNull());
    EXPECT_EQ(CPoint(4, 5).ToSize(), CSize(4, 5));
}

TEST(Int64IdTest, OrderingConversionsAndConstants)
{
    using klhelper::Int64Id;
    EXPECT_TRUE(Int64Id(0, -1) < Int64Id(0, 0));           // high halves signed
    EXPECT_TRUE(Int64Id(1, 5) < Int64Id(0xFFFFFFFFu, 5));  // low halves unsigned
    EXPECT_FALSE(Int64Id(7, 5) < Int64Id(7, 5));
    EXPECT_EQ(Int64Id::FromInt(-2).ToInt64(), -2);
    EXPECT_EQ(Int64Id::FromInt(-2), Int64Id(0xFFFFFFFEu, -1));
    EXPECT_EQ(Int64Id(0x89ABCDEFu, 0x01234567).ToInt64(), 0x0123456789ABCDEFll);
    EXPECT_EQ(klhelper::kInt64IdInvalid.ToInt64(), -1);
    Int64Id id(3, 4);
    id.Clear();
    EXPECT_EQ(id, klhelper::kInt64IdZero);
}

TEST(ConferenceCallTypeTest, EncodingAndDecodingTables)
{
    const struct
    {
        std::int32_t index, mode, code;
    } encodings[] = {{3, 1, 1}, {9, 1, 4}, {0, 1, 0}, {1, 1, 2},
                     {2, 3, 3}, {2, 0, 0}, {2, 2, 1}, {-1, 1, 4}};
    for (const auto& c : encodings)
    {
        SCOPED_TRACE(c.index * 10 + c.mode);
        EXPECT_EQ(EncodeConferenceCallType(c.index, c.mode), c.code);
    }
    const struct
    {
        std::int32_t code, index, mode;
    } decodings[] = {{0, 0, 0}, {1, 0, 2},  {2, 1, 1},  {3, 2, 1},
                     {4, 3, 1}, {7, 3, 42}, {-1, 3, 42}};
    for (const auto& c : decodings)
    {
        SCOPED_TRACE(c.code);
        std::int32_t mode = 42;
        EXPECT_EQ(DecodeConferenceCallType(c.code, mode), c.index);
        EXPECT_EQ(mode, c.mode);
    }
}

class FakeTickSource : public IRouterTimeSource
{
public:
    std::uint32_t GetTickCount() override { return tick; }
    std::uint64_t GetSourceValue() override { return 600; }
    std::uint32_t tick = 0;
};

TEST(RouterTimeKeeperTest, AdvancesByTheTicksSinceTheRouterTime)
{
    using boost::posix_time::ptime;
    using boost::posix_time::time_from_string;
    const auto source = std::make_shared<FakeTickSource>();
    RouterTimeKeeper keeper(source);
    EXPECT_TRUE(keeper.GetRouterTime().is_not_a_date_time());

    const ptime stored = time_from_string("2026-12-17 08:00:00.250");
    source->tick = 5000;
    keeper.SetRouterTime(stored);
    EXPECT_TRUE(keeper.GetRouterTime().is_not_a_date_time());  // the same millisecond
    source->tick = 6000;
    EXPECT_EQ(keeper.GetRouterTime(), time_from_string("2026-12-17 08:00:01.250"));
    source->tick = 4999;  // wrapped around, or moved back
    EXPECT_TRUE(keeper.GetRouterTime().is_not_a_date_time());

    // Across the 32-bit wrap the difference is still taken unsigned, but a
    // tick count below the stored one answers nothing.
    source->tick = 0xFFFFFF00u;
    keeper.SetRouterTime(stored);
    source->tick = 0xFFFFFFFFu;
    EXPECT_EQ(keeper.GetRouterTime(), stored + boost::posix_time::milliseconds(255));
    source->tick = 10;
    EXPECT_TRUE(keeper.GetRouterTime().is_not_a_date_time());

    keeper.Reset();
    source->tick = 0xFFFFFFFFu;
    EXPECT_TRUE(keeper.GetRouterTime().is_not_a_date_time());
    EXPECT_EQ(keeper.GetSourceValue(), 600u);
}

TEST(SessionHelpersTest, ListEntryValidityAndMatching)
{
    const struct
    {
        const char* name;
        BlackWhiteListEntry entry;
        int validity;
        bool matches;  // against ID 5, account 6, company 7
    } cases[] = {
        {"id", BlackWhiteListEntry(5), 1, true},
        {"id 0", BlackWhiteListEntry(0u), 3, false},
        {"account", BlackWhiteListEntry(6, L"acc", 2), 1, true},
        {"account without id", BlackWhiteListEntry(0, L"acc", 2), 2, false},
        {"account without name", BlackWhiteListEntry(6, L"", 2), 2, false},
        {"account empty", BlackWhiteListEntry(0, L"", 2), 3, false},
        {"company", BlackWhiteListEntry(7, L"co", 3), 1, true},
        {"company without id", BlackWhiteListEntry(0, L"co", 3), 2, false},
        {"company without name", BlackWhiteListEntry(7, L"", 3), 3, false},
        {"kind 0", BlackWhiteListEntry(7, L"x", 0), 3, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entry.validity, c.validity);
        EXPECT_EQ(c.entry.Matches(5, 6, 7), c.matches);
    }
}

TEST(SessionHelpersTest, ColourIndexesFollowFirstAppearance)
{
    // A 3-wide bitmap; the region is the first row's bytes 7, 7 and the
    // second row's 3, 9.
    const std::uint8_t bitmap[] = {7, 7, 1, 3, 9, 1};
    ColorIndexMap map;
    map.Build(bitmap, 3, 0, 0, 2, 2);
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map.IndexOf(7), 0);
    EXPECT_EQ(map.IndexOf(3), 1);
    EXPECT_EQ(map.IndexOf(9), 2);
    EXPECT_EQ(map.IndexOf(1), -1);
    EXPECT_EQ(map.GetPalette(), (std::vector<std::uint8_t>{7, 3, 9}));
    EXPECT_EQ(map.FirstFreeValue(), 0);

    std::uint8_t all[256];
    for (int value = 0; value < 256; ++value)
    {
        all[value] = static_cast<std::uint8_t>(255 - value);
    }
    const std::uint8_t low[] = {0, 1, 2};
    map.Build(low, 3, 0, 0, 3, 1);
    EXPECT_EQ(map.FirstFreeValue(), 3);
    map.Build(all, 256, 0, 0, 256, 1);
    EXPECT_EQ(map.GetCount(), 256);
    EXPECT_EQ(map.FirstFreeValue(), 0);  // none free
}

TEST(SessionHelpersTest, ParticipantIdentifierPrintsBothHalves)
{
    std::wostringstream text;
    text << klhelper::ParticipantIdentifier(123456789, 42);
    EXPECT_EQ(text.str(), L"[123456789,42]");
}

}  // namespace
}  // namespace klshared

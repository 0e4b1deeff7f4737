/*
 * Offers serials to a SerialWindow and checks which of them it takes. Start fixes a seed, Accept
 * judges one serial against the last one taken, and GetLastAccepted shows whether the window
 * moved; Clear puts it back to zero. The cases depend on order, since an accepted serial becomes
 * the base for the next offer.
 */
#include "network/securenetwork/channel/connection/SerialWindow.h"

#include <gtest/gtest.h>

namespace
{

using klencrypt::SerialWindow;

// Each row: the serials offered in order after a start at the seed, and
// whether each is accepted.
TEST(SerialWindowTest, RequestsMustBeOneToTenAheadAndOnlyTheFirstMayCarryTheSeed)
{
    struct Case
    {
        const char* name;
        std::uint32_t seed;
        std::vector<std::pair<std::uint32_t, bool>> offers;
    };
    const Case cases[] = {
        {"the seed first", 100, {{100, true}, {101, true}, {110, true}, {121, false}}},
        {"up to nine skipped", 100, {{100, true}, {110, true}, {120, true}}},
        {"eleven ahead", 100, {{100, true}, {111, false}}},
        {"an older serial", 100, {{100, true}, {99, false}}},
        {"the seed twice", 100, {{100, true}, {100, false}}},
        {"a repeat", 100, {{101, true}, {101, false}}},
        {"replayed after a later one", 100, {{101, true}, {102, true}, {101, false}}},
        {"ten ahead of the seed", 100, {{110, true}}},
        {"the wrap at 2^32", 4294967290u, {{4, true}}},
        {"beyond the wrap", 4294967290u, {{5, false}}},
        {"the highest serial, then 0", 4294967295u, {{4294967295u, true}, {0, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerialWindow window;
        window.Start(c.seed);
        for (const auto& [serial, accepted] : c.offers)
        {
            SCOPED_TRACE(serial);
            // Read before the offer, because a refused serial must leave the window where it was.
            const std::uint32_t before = window.GetLastAccepted();
            EXPECT_EQ(accepted, window.Accept(serial));
            EXPECT_EQ(accepted ? serial : before, window.GetLastAccepted());
        }
    }
}

TEST(SerialWindowTest, AClearedWindowStartsAtZero)
{
    SerialWindow window;
    window.Start(77);
    EXPECT_TRUE(window.Accept(78));
    window.Clear();
    EXPECT_EQ(0u, window.GetLastAccepted());
    // Zero is the seed again after Clear, so the first request may carry it although 78 was
    // accepted before.
    EXPECT_TRUE(window.Accept(0));
}

}  // namespace

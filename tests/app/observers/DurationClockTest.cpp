#include <gtest/gtest.h>

#include <cstdint>

#include "settings/network/DurationTimer.h"

namespace
{

// The platform clock with its reading fixed, to check the wrap reserve.
class FixedClock : public klclientbase::DurationClock_Darwin
{
public:
    explicit FixedClock(std::uint64_t tick) : m_tick(tick) {}
    std::uint64_t GetMilliseconds() const override { return m_tick; }

private:
    const std::uint64_t m_tick;
};

TEST(DurationClockTest, TheWrapReserveIsTheComplementOfTheLow32Bits)
{
    const struct
    {
        std::uint64_t tick;
        std::uint32_t reserve;
    } cases[] = {
        {0, 4294967295u},
        {0xFFFFFFFFull, 0},
        {0x100000000ull, 4294967295u},  // only the low 32 bits count
        {0x1234567890ull, ~0x34567890u},
        {1000, 4294966295u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(FixedClock(c.tick).GetMillisecondsUntilWrap(), c.reserve);
    }
}

}  // namespace

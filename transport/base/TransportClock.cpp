#include "transport/base/TransportClock.h"

#include <atomic>

namespace klasiolib
{
namespace
{
std::atomic<TransportClock::rep> g_offset{0};
std::atomic<bool> g_advanced{false};
}  // namespace

TransportClock::time_point TransportClock::now() noexcept
{
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return time_point(steady + duration(g_offset.load(std::memory_order_relaxed)));
}

std::uint64_t TransportClock::NowMilliseconds() noexcept
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count());
}

std::uint64_t TransportClock::NowSeconds() noexcept
{
    return NowMilliseconds() / 1000;
}

void TransportClock::AdvanceForTests(duration step) noexcept
{
    g_advanced.store(true);
    g_offset.fetch_add(step.count());
}

bool TransportClock::IsAdvancedByTests() noexcept
{
    return g_advanced.load();
}

}  // namespace klasiolib

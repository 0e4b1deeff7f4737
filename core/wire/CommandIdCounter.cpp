#include "core/wire/CommandIdCounter.h"

namespace klhelper
{

std::uint32_t CommandIdCounter::Next()
{
    std::uint32_t id = m_value.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0)
    {
        // Whichever thread crosses the wrap takes the following value instead.
        id = m_value.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return id;
}

std::uint32_t CommandIdCounter::SeedForProcess(std::uint32_t processId)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(processId) * 100000u);
}

}  // namespace klhelper

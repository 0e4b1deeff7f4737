#include <atomic>

#include "platform/application/desktop/DisplayWake.h"

namespace klplatform
{
namespace
{
std::atomic<unsigned> g_requests{0};
}

bool ReportUserActivity()
{
    g_requests.fetch_add(1, std::memory_order_relaxed);
    return false;
}

unsigned DisplayWakeRequestCount()
{
    return g_requests.load(std::memory_order_relaxed);
}

}  // namespace klplatform

#include "platform/process/DescriptorClosing.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace klplatform
{
namespace
{

// The first descriptor a started program is not given.
constexpr int kFirstNonStandard = 3;
// Where the closing loop stops when the descriptor limit is unlimited or
// unknown: far above what this process opens, and a loop that still ends
// quickly.
constexpr int kDescriptorLoopLimit = 65536;

// Closes the descriptors `first` to `last`; one by one where the kernel lacks
// close_range. Async-signal-safe.
void CloseDescriptors(int first, unsigned int last, int limit) noexcept
{
    if (close_range(static_cast<unsigned int>(first), last, 0) == 0)
    {
        return;
    }
    const int end =
        static_cast<int>(std::min<unsigned int>(last, static_cast<unsigned int>(limit - 1)));
    for (int descriptor = first; descriptor <= end; ++descriptor)
    {
        close(descriptor);
    }
}

}  // namespace

int DescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(kDescriptorLoopLimit))
    {
        return kDescriptorLoopLimit;
    }
    return static_cast<int>(limit.rlim_cur);
}

void CloseAllButStandardAnd(int kept, int limit) noexcept
{
    if (kept > kFirstNonStandard)
    {
        CloseDescriptors(kFirstNonStandard, static_cast<unsigned int>(kept - 1), limit);
    }
    CloseDescriptors(std::max(kept + 1, kFirstNonStandard), UINT_MAX, limit);
}

}  // namespace klplatform

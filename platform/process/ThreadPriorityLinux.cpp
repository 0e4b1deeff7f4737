#include <sched.h>

#include "platform/process/ThreadPriority.h"

namespace klplatform
{

bool RaiseToHighestPriority(pthread_t thread)
{
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread, &policy, &parameters) != 0)
    {
        return false;
    }
    const int highest = sched_get_priority_max(policy);
    if (highest < 0)
    {
        return false;
    }
    parameters.sched_priority = highest;
    return pthread_setschedparam(thread, policy, &parameters) == 0;
}

}  // namespace klplatform

#pragma once

#include <pthread.h>

namespace klplatform
{

// Sets the thread's priority to the highest of its scheduling policy; false
// when the system refuses.
bool RaiseToHighestPriority(pthread_t thread);

}  // namespace klplatform

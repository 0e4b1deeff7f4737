#include "platform/ProcessId.h"

#include <unistd.h>

namespace klplatform
{

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace klplatform

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klnetwork
{

// Runs the function on the I/O worker once the process of this ID has ended
// (at once when it has already gone), unless the handle was released first.
// Null, with a warning logged, where the end of a process cannot be watched
// (no I/O service, a kernel without process descriptors). Any thread.
std::shared_ptr<void> WatchProcessEnd(std::uint32_t processId, std::function<void()> ended);

}  // namespace klnetwork

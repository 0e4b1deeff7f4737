#pragma once

namespace klplatform
{

// One above the highest descriptor this process can hold; read before a
// fork, as getrlimit is not async-signal-safe.
int DescriptorLimit();

// Between fork and exec (or a forked helper's own work): closes every
// descriptor above standard error but `kept`, one by one up to `limit`
// where the kernel lacks close_range. Async-signal-safe.
void CloseAllButStandardAnd(int kept, int limit) noexcept;

}  // namespace klplatform

#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace klnetwork
{

// A one-shot timer on the process-wide I/O service: the function runs on
// the I/O worker after the delay unless the handle was released first
// (releasing it cancels the wait). Null when the I/O service is gone.
// Any thread.
std::shared_ptr<void> StartIoServiceTimer(std::chrono::milliseconds delay,
                                          std::function<void()> function);

}  // namespace klnetwork

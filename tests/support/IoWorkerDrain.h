#pragma once

#include <atomic>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "tests/support/Polling.h"

namespace kltest
{

// Waits until the core I/O worker has run what was queued before: the
// completion of a stopped server's accept, the stop of a released media
// thread pool. What they log then lands in the test that caused it, not in
// a later test's log. False when the worker did not get to it in time.
inline bool WaitForIoWorker()
{
    boost::asio::io_context* const service = klhelper::CIOService::Instance();
    if (service == nullptr)
    {
        return true;
    }
    const auto done = std::make_shared<std::atomic<bool>>(false);
    boost::asio::post(*service, [done] { *done = true; });
    return WaitUntil([done] { return done->load(); });
}

}  // namespace kltest

#pragma once

#include <functional>
#include <vector>

#include <boost/system/error_code.hpp>

namespace klasiolib
{

// A completion or acknowledgement handler of the transport.
using CompletionHandler = std::function<void(const boost::system::error_code&)>;

// Queues the handler with the error on the process-wide I/O service, so it
// never runs inside the caller's own operation; an empty handler is skipped.
// The handler is moved out of `handler`, which is empty afterwards.
void PostCompletion(CompletionHandler& handler, const boost::system::error_code& error);
void PostCompletion(CompletionHandler&& handler, const boost::system::error_code& error);
void PostCompletions(std::vector<CompletionHandler>& handlers,
                     const boost::system::error_code& error);
// Queues the work on the process-wide I/O service (dropped, with a log line,
// once the service is gone).
void PostWork(std::function<void()> work);

}  // namespace klasiolib

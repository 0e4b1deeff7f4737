#pragma once

#include "core/threads/RetryHandle.h"

namespace klencrypt
{

// A request of the secure channel sent with retries: at most three attempts.
// Retried are the failures a second attempt may cure: "SecureNetwork" 3
// "Could not connect", 5 "Connection error", 6 "Connection reset", 7
// "Connection not found", and "RCommand" 1 "Timeout". Everything else is
// final, "Invalid response" and "Wrong data" included. Threads as the base.
class RetryHandleSecureNetwork : public klhelper::RetryHandle
{
public:
    static constexpr int kRetries = 2;

    RetryHandleSecureNetwork(SendFunction sendFunction, std::uint32_t destination,
                             const klhelper::BCommand& command, Completion completion);
    ~RetryHandleSecureNetwork() override;

    bool ShouldRetry(const boost::system::error_code& error,
                     const klhelper::BCommand& answer) const override;
};

}  // namespace klencrypt

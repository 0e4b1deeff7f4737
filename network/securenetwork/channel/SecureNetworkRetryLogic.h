#pragma once

#include <cstdint>
#include <functional>

#include "core/threads/RetryLogic.h"

namespace klencrypt
{

// The secure channel's retrying sends: each command goes out through the
// given send function at most three times while it fails with an error
// worth a retry (RetryHandleSecureNetwork), and its completion runs exactly
// once: with the last attempt's result, with "RCommand" "Unknown error" when
// the transport dropped an acknowledgement, with "Cancel" when the logic
// stops first or was stopped already. One per process (per context).
//
// Threads: any; completions run on the thread that delivers the last
// acknowledgement (or calls Stop), never under the logic's mutex.
class SecureNetworkRetryLogic : public klhelper::RetryLogic
{
public:
    using SendFunction = klhelper::RetryHandle::SendFunction;

    SecureNetworkRetryLogic();
    ~SecureNetworkRetryLogic() override;

    virtual void SendWithRetry(std::uint32_t destination, const klhelper::BCommand& command,
                               SendFunction sendFunction, CompletionHandler completion);
};

}  // namespace klencrypt

#include "network/securenetwork/channel/SecureNetworkRetryLogic.h"

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "crypto/securechannel/RetryHandleSecureNetwork.h"

namespace klencrypt
{

SecureNetworkRetryLogic::SecureNetworkRetryLogic() = default;

SecureNetworkRetryLogic::~SecureNetworkRetryLogic() = default;

void SecureNetworkRetryLogic::SendWithRetry(std::uint32_t destination,
                                            const klhelper::BCommand& command,
                                            SendFunction sendFunction, CompletionHandler completion)
{
    if (IsStopped())
    {
        // Every completion runs once: a send after the end is cancelled.
        if (completion)
        {
            completion(klrcmd::make_error_code(klrcmd::Cancel), klhelper::BCommand());
        }
        return;
    }
    auto handle =
        std::make_shared<RetryHandleSecureNetwork>(std::move(sendFunction), destination, command,
                                                   WrapCompletionHandler(std::move(completion)));
    AddPending(handle);
    handle->Send();
}

}  // namespace klencrypt

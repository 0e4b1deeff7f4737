#include "crypto/securechannel/RetryHandleSecureNetwork.h"

#include "core/errors/RCommandErrorCategory.h"
#include "crypto/errors/SecureNetworkErrors.h"

namespace klencrypt
{

RetryHandleSecureNetwork::RetryHandleSecureNetwork(SendFunction sendFunction,
                                                   std::uint32_t destination,
                                                   const klhelper::BCommand& command,
                                                   Completion completion)
    : RetryHandle(std::move(sendFunction), destination, command, std::move(completion), kRetries)
{
}

RetryHandleSecureNetwork::~RetryHandleSecureNetwork() = default;

bool RetryHandleSecureNetwork::ShouldRetry(const boost::system::error_code& error,
                                           const klhelper::BCommand& /*answer*/) const
{
    if (error.value() == 0)
    {
        return false;
    }
    if (error.category() == GetSecureNetworkErrorCategory())
    {
        switch (error.value())
        {
            case SecureNetworkError::CouldNotConnect:
            case SecureNetworkError::ConnectionError:
            case SecureNetworkError::ConnectionReset:
            case SecureNetworkError::ConnectionNotFound:
                return true;
            default:
                return false;
        }
    }
    return error.category() == klrcmd::GetErrorCategory() && error.value() == klrcmd::Timeout;
}

}  // namespace klencrypt

#include "crypto/errors/SecureNetworkErrors.h"

#include <array>

namespace klencrypt
{

const char* SecureNetworkErrorCategory::name() const noexcept
{
    return "SecureNetwork";
}

std::string SecureNetworkErrorCategory::message(int code) const
{
    static const std::array<const char*, 8> kMessages = {
        "Success",          "Wrong data",       "Invalid parameters", "Could not connect",
        "Invalid response", "Connection error", "Connection reset",   "Connection not found"};
    if (code >= 0 && code < static_cast<int>(kMessages.size()))
    {
        return kMessages[static_cast<std::size_t>(code)];
    }
    return "unknown error " + std::to_string(code);
}

const char* AsyncMessagingErrorCategory::name() const noexcept
{
    return "AsyncMessaging";
}

std::string AsyncMessagingErrorCategory::message(int code) const
{
    switch (code)
    {
        case 1:
            return "WrongData";
        case 2:
            return "Invalid parameters";
        default:
            return "unknown error";
    }
}

const boost::system::error_category& GetSecureNetworkErrorCategory()
{
    static const SecureNetworkErrorCategory instance;
    return instance;
}

const boost::system::error_category& GetAsyncMessagingErrorCategory()
{
    static const AsyncMessagingErrorCategory instance;
    return instance;
}

boost::system::error_code MakeSecureNetworkError(int code)
{
    return boost::system::error_code(code, GetSecureNetworkErrorCategory());
}

bool IsSecureNetworkError(const boost::system::error_code& error, int code)
{
    return error.value() == code && error.category() == GetSecureNetworkErrorCategory();
}

}  // namespace klencrypt

#pragma once

#include <string>

#include <boost/system/error_code.hpp>

namespace klencrypt
{

// Results of the secure channel as error codes of the "SecureNetwork"
// category. They travel between machines (in the type-10 command) and over
// the IPC link by category name and value, so the values are fixed.
struct SecureNetworkError
{
    enum Code : int
    {
        Success = 0,
        WrongData = 1,
        InvalidParameters = 2,
        CouldNotConnect = 3,
        InvalidResponse = 4,
        ConnectionError = 5,
        ConnectionReset = 6,
        ConnectionNotFound = 7
    };
};

// "SecureNetwork": 0 "Success" to 7 "Connection not found"; any other code
// "unknown error " and the code in decimal.
class SecureNetworkErrorCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

// "AsyncMessaging": 1 "WrongData", 2 "Invalid parameters"; any other code
// "unknown error".
class AsyncMessagingErrorCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

// The process-wide instances; any thread.
const boost::system::error_category& GetSecureNetworkErrorCategory();
const boost::system::error_category& GetAsyncMessagingErrorCategory();

boost::system::error_code MakeSecureNetworkError(int code);
// Whether the error is `code` of the "SecureNetwork" category.
bool IsSecureNetworkError(const boost::system::error_code& error, int code);

}  // namespace klencrypt

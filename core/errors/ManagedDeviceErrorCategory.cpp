#include "core/errors/ManagedDeviceErrorCategory.h"

#include <string>

namespace Kolmarinth_ManagedDevice
{

const char* ErrorCategory::name() const noexcept
{
    return "ManagedDevice";
}

std::string ErrorCategory::message(int code) const
{
    switch (code)
    {
        case 0:
            return "Success";
        case 1:
            return "DatabaseError";
        case 2:
            return "Request data was invalid";
        case 3:
            return "Permission denied";
        case 4:
            return "Invalid parameter";
        case 5:
            return "Request conflicted with existing data";
        case 6:
            return "custom error";
        case 7:
            return "Internal server error";
        case 8:
            return "Invalid response";
        case 10:
            return "Wrong Password";
        case 11:
            return "Already Managed Device";
        case 12:
            return "Bruteforce Protection";
        case 14:
            return "Authentication failed";
        case 15:
            return "Unhandled";
        case 16:
            return "IPC not available";
        case 18:
            return "Not Connected";
        default:
            return "unknown error " + std::to_string(code);
    }
}

const boost::system::error_category& GetErrorCategory()
{
    static const ErrorCategory instance;
    return instance;
}

boost::system::error_code MakeErrorCode(int code)
{
    return boost::system::error_code(code, GetErrorCategory());
}

}  // namespace Kolmarinth_ManagedDevice

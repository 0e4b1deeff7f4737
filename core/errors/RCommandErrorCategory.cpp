#include "core/errors/RCommandErrorCategory.h"

#include <string>

namespace klrcmd
{

const char* ErrorCategory::name() const noexcept
{
    return "RCommand";
}

std::string ErrorCategory::message(int code) const
{
    switch (code)
    {
        case Success:
            return "Success";
        case Timeout:
            return "Timeout";
        case NoRoute:
            return "No route";
        case Cancel:
            return "Cancel";
        case CommandNotHandled:
            return "Command not handled by receiver";
        case UnknownError:
            return "Unknown error";
        default:
            return "Unknown error " + std::to_string(code);
    }
}

const boost::system::error_category& GetErrorCategory()
{
    static const ErrorCategory instance;
    return instance;
}

boost::system::error_code make_error_code(ErrorCode code)
{
    return boost::system::error_code(code, GetErrorCategory());
}

ErrorCode ErrorCodeOfAckResult(std::uint32_t ackResult)
{
    switch (ackResult)
    {
        case AckResultProcessed:
            return Success;
        case AckResultTimeout:
            return Timeout;
        case AckResultNoRoute:
            return NoRoute;
        case AckResultCancelled:
            return Cancel;
        case AckResultNotHandled:
            return CommandNotHandled;
        case AckResultFailure:
        default:
            return UnknownError;
    }
}

boost::system::error_code make_error_code(AckResult ackResult)
{
    return make_error_code(ErrorCodeOfAckResult(ackResult));
}

}  // namespace klrcmd

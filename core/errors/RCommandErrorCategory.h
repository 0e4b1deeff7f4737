#pragma once

#include <cstdint>

#include <boost/system/error_code.hpp>

namespace klrcmd
{

// Results of router commands as error codes of the "RCommand" category.
enum ErrorCode : int
{
    Success = 0,
    Timeout = 1,
    NoRoute = 2,
    Cancel = 3,
    CommandNotHandled = 4,
    UnknownError = 5
};

// What the receiver (or a relay, the time-out, the shutdown) reports for a
// router command; a u32 on the wire.
enum AckResult : std::uint32_t
{
    AckResultProcessed = 1,
    AckResultTimeout = 2,
    AckResultNoRoute = 3,
    AckResultCancelled = 4,
    AckResultFailure = 5,
    // The preset of every acknowledgement object: nobody took the command.
    AckResultNotHandled = 6
};

class ErrorCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const boost::system::error_category& GetErrorCategory();
boost::system::error_code make_error_code(ErrorCode code);
// The code an ack result stands for: 1 Success, 2 Timeout, 3 No route,
// 4 Cancel, 6 Command not handled by receiver; 5 and every value outside
// 1..6 Unknown error.
ErrorCode ErrorCodeOfAckResult(std::uint32_t ackResult);
boost::system::error_code make_error_code(AckResult ackResult);

}  // namespace klrcmd

namespace boost
{
namespace system
{
template <>
struct is_error_code_enum<klrcmd::ErrorCode>
{
    static const bool value = true;
};
}  // namespace system
}  // namespace boost

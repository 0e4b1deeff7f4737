#pragma once

#include <boost/system/error_code.hpp>

namespace klasiolib
{
namespace error
{

// The transport's own failures, reported to completion handlers and callers
// next to the system and asio codes of sockets and timers. Success is never
// a code of this category: the transport reports it as value 0 of the system
// category.
enum asiolib_error : int
{
    remote_session_ending = 1,
    connection_stopping = 2,
    connection_closing = 3,
    send_queue_limit_reached = 4,  // raised by nothing
    final_command_queued = 5,
    ack_handler_not_supported = 6,
    wrong_magic_code = 7,
    length_too_long = 8,
    offset_too_short = 9,
    offset_too_long = 10,
    wrong_state = 11,
    not_enough_data = 12,    // not a failure: the frame reader needs more bytes
    no_remote_session = 13,  // raised by nothing
    no_gateway_session = 14,
    carrier_missing = 15
};

// The category named "AsioLib"; its messages for values outside 1..15 read
// "Unknown AsioLib-Error: " and the value.
class asiolib_category_impl : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

// The one process-wide category object.
const boost::system::error_category& GetAsioLibCategory();
boost::system::error_code make_error_code(asiolib_error code);

}  // namespace error
}  // namespace klasiolib

namespace boost
{
namespace system
{
template <>
struct is_error_code_enum<klasiolib::error::asiolib_error>
{
    static const bool value = true;
};
}  // namespace system
}  // namespace boost

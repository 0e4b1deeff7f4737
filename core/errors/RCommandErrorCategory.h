#pragma once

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

class ErrorCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const boost::system::error_category& GetErrorCategory();
boost::system::error_code make_error_code(ErrorCode code);

}  // namespace klrcmd

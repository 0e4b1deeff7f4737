#pragma once

#include <string>

#include <boost/system/error_code.hpp>

#include "core/errors/CException.h"

namespace klclientbase
{

// An error code received in a command names a category this process does not know.
class CategoryParseError : public klhelper::CException
{
public:
    explicit CategoryParseError(const std::string& categoryName)
        : CException(0, "Unknown error_category " + categoryName)
    {
    }
    ~CategoryParseError() override = default;
};

// The error code of `value` in the category named `categoryName`, as error
// codes travel in commands. The categories are compared in the order
// "ManagedDevice", "AsyncMessaging", "SecureNetwork", "RCommand", "system",
// "generic"; an unknown name (names
// are compared exactly) throws CategoryParseError. Any thread.
boost::system::error_code ErrorCodeFromCategoryName(const std::string& categoryName, int value);

}  // namespace klclientbase

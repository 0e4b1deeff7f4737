#pragma once

#include <string>

#include <boost/system/error_code.hpp>

namespace klclientbase
{

// The error code of `value` in the category named `categoryName`, as error
// codes travel in commands. The categories are compared in the order
// "ManagedDevice", "RCommand", "system", "generic"; an unknown name (names
// are compared exactly) throws CategoryParseError. Any thread.
boost::system::error_code ErrorCodeFromCategoryName(const std::string& categoryName, int value);

}  // namespace klclientbase

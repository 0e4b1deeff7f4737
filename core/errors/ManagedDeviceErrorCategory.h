#pragma once

#include <boost/system/error_code.hpp>

namespace Kolmarinth_ManagedDevice
{

// Error codes of the managed-device service link; they travel between the
// interface and the service by category name "ManagedDevice" and value.
class ErrorCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const boost::system::error_category& GetErrorCategory();
boost::system::error_code MakeErrorCode(int code);

}  // namespace Kolmarinth_ManagedDevice

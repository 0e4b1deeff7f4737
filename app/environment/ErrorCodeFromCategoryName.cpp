#include "app/environment/ErrorCodeFromCategoryName.h"

#include <array>

#include "core/errors/CException.h"
#include "core/errors/ManagedDeviceErrorCategory.h"
#include "core/errors/RCommandErrorCategory.h"

namespace klclientbase
{

boost::system::error_code ErrorCodeFromCategoryName(const std::string& categoryName, int value)
{
    // The secure channel's categories ("AsyncMessaging", "SecureNetwork")
    // belong here, between the first two, once that layer is part of the
    // program.
    const std::array<const boost::system::error_category*, 4> categories = {
        &Kolmarinth_ManagedDevice::GetErrorCategory(), &klrcmd::GetErrorCategory(),
        &boost::system::system_category(), &boost::system::generic_category()};
    for (const boost::system::error_category* category : categories)
    {
        if (categoryName == category->name())
        {
            return boost::system::error_code(value, *category);
        }
    }
    throw CategoryParseError(categoryName);
}

}  // namespace klclientbase

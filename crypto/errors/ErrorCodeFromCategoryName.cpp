#include "crypto/errors/ErrorCodeFromCategoryName.h"

#include <array>

#include "core/errors/CException.h"
#include "core/errors/ManagedDeviceErrorCategory.h"
#include "core/errors/RCommandErrorCategory.h"
#include "crypto/errors/SecureNetworkErrors.h"

namespace klclientbase
{

boost::system::error_code ErrorCodeFromCategoryName(const std::string& categoryName, int value)
{
    const std::array<const boost::system::error_category*, 6> categories = {
        &Kolmarinth_ManagedDevice::GetErrorCategory(),
        &klencrypt::GetAsyncMessagingErrorCategory(),
        &klencrypt::GetSecureNetworkErrorCategory(),
        &klrcmd::GetErrorCategory(),
        &boost::system::system_category(),
        &boost::system::generic_category()};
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

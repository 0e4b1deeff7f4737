#pragma once

#include <functional>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "settings/records/RCAccessControl.h"

namespace klshared
{

using AccessControlTypeWriter = std::function<void(const std::wstring&, int)>;
using AccessControlItemWriter =
    std::function<void(const std::wstring&, const klhelper::PropertyValue&)>;

// The outgoing remote-control access profile as user-settings entries:
// "AccessControl\AC_Client_AccessControlType" with the profile.
void WriteClientAccessControlType(int profile, const AccessControlTypeWriter& writer);
// The eleven "AccessControl\AC_Client_Custom_" entries: the items as ints and
// "DisableRemoteInputAtStart" as a bool, in their fixed order.
void WriteClientAccessControl(const klclientbase::RCAccessControl& record,
                              const AccessControlItemWriter& writer);

}  // namespace klshared

#include "core/system/AdminUser.h"

#include "platform/user/UserGroups.h"
#include "platform/user/UserInfo.h"

namespace klhelper
{

bool IsAdminUser()
{
    static const bool isAdmin =
        klplatform::IsUserInGroup(klplatform::UserInfo::Create()->RealUserId(), "admin");
    return isAdmin;
}

}  // namespace klhelper

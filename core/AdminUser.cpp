/*
 * Tells whether the real user id belongs to the group "admin".
 */
#include "core/AdminUser.h"

#include "platform/UserGroups.h"
#include "platform/UserInfo.h"

namespace klhelper
{

bool IsAdminUser()
{
    // Looked up on the first call only; a later change of membership shows after a restart.
    static const bool isAdmin =
        klplatform::IsUserInGroup(klplatform::UserInfo::Create()->RealUserId(), "admin");
    return isAdmin;
}

}  // namespace klhelper

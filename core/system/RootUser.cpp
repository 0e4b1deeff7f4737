#include "core/system/RootUser.h"

#include "platform/user/UserInfo.h"

namespace klhelper
{

bool IsRootUser()
{
    static const bool isRoot = klplatform::UserInfo::Create()->UserName() == "root";
    return isRoot;
}

}  // namespace klhelper

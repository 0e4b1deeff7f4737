#include "core/RootUser.h"

#include "platform/UserInfo.h"

namespace klhelper
{

bool IsRootUser()
{
    static const bool isRoot = klplatform::UserInfo::Create()->UserName() == "root";
    return isRoot;
}

}  // namespace klhelper

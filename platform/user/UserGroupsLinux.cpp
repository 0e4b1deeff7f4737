#include "platform/user/UserGroups.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace klplatform
{

bool IsUserInGroup(unsigned userId, const std::string& groupName)
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd user{};
    passwd* userResult = nullptr;
    if (getpwuid_r(userId, &user, buffer.data(), buffer.size(), &userResult) != 0 ||
        userResult == nullptr)
    {
        return false;
    }
    bufferSize = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    group entry{};
    group* groupResult = nullptr;
    if (getgrnam_r(groupName.c_str(), &entry, groupBuffer.data(), groupBuffer.size(),
                   &groupResult) != 0 ||
        groupResult == nullptr)
    {
        return false;
    }
    if (user.pw_gid == entry.gr_gid)
    {
        return true;
    }
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
    {
        if (user.pw_name != nullptr && std::string(*member) == user.pw_name)
        {
            return true;
        }
    }
    return false;
}

}  // namespace klplatform

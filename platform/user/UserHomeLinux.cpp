#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/user/UserHome.h"

namespace klplatform
{

std::string HomeDirectoryOfUser(unsigned userId)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(userId), &entry, buffer.data(), buffer.size(), &found) !=
            0 ||
        found == nullptr || found->pw_dir == nullptr)
    {
        return std::string();
    }
    return found->pw_dir;
}

}  // namespace klplatform

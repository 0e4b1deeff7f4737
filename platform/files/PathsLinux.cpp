#include <stdlib.h>
#include <unistd.h>

#include "platform/files/Paths.h"
#include "platform/user/UserInfo.h"

namespace klplatform
{
namespace
{
std::string KlHomeFromEnvironment()
{
    const char* value = getenv("KL_HOME");
    return value != nullptr ? std::string(value) : std::string();
}
}  // namespace

std::string HomeRoot()
{
    std::string home = KlHomeFromEnvironment();
    if (home.empty())
    {
        home = UserInfo::Create()->HomeDirectory();
    }
    while (home.size() > 1 && home.back() == '/')
    {
        home.pop_back();
    }
    return home;
}

std::string SystemLibraryRoot()
{
    if (KlHomeFromEnvironment().empty() && getuid() == 0)
    {
        return "/Library";
    }
    return HomeRoot() + "/SystemLibrary";
}

}  // namespace klplatform

#include <sys/stat.h>

#include "platform/user/ConsoleUser.h"

namespace klplatform
{

int ConsoleUserId()
{
    struct stat status
    {
    };
    if (stat("/dev/console", &status) != 0)
    {
        return -1;
    }
    return static_cast<int>(status.st_uid);
}

}  // namespace klplatform

#include "platform/files/FileOwnership.h"

#include <sys/stat.h>
#include <unistd.h>

namespace klplatform
{

bool CopyOwnershipFromFolder(const std::string& folder, const std::string& file)
{
    struct stat folderStatus
    {
    };
    if (::stat(folder.c_str(), &folderStatus) != 0)
    {
        return false;
    }
    struct stat fileStatus
    {
    };
    if (::stat(file.c_str(), &fileStatus) != 0)
    {
        return false;
    }
    if (fileStatus.st_uid == folderStatus.st_uid && fileStatus.st_gid == folderStatus.st_gid)
    {
        return true;
    }
    return ::chown(file.c_str(), folderStatus.st_uid, folderStatus.st_gid) == 0;
}

}  // namespace klplatform

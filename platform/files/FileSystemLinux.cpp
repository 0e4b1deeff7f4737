#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/files/PathComponents.h"

namespace klplatform
{

int RenameNoReplace(const std::string& source, const std::string& target)
{
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    {
        return errno;
    }
    return 0;
}

std::string ExecutableDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
    {
        return std::string();
    }
    return ParentFolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

int ModificationTime(const std::string& path, std::time_t& time)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
    {
        return errno;
    }
    time = status.st_mtime;
    return 0;
}

int SetModificationTime(const std::string& path, std::time_t time)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    {
        return errno;
    }
    return 0;
}

}  // namespace klplatform

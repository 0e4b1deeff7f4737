#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/SafeFileOpen.h"

namespace klplatform
{
namespace
{

struct ModeFlags
{
    const char* mode;
    int flags;
    bool truncate;
};

// open(2) flags of a stdio mode text; false for a text fopen would reject.
bool OpenFlagsOf(const std::string& mode, int& flags, bool& truncate)
{
    static const ModeFlags table[] = {
        {"r", O_RDONLY, false},
        {"r+", O_RDWR, false},
        {"w", O_WRONLY | O_CREAT, true},
        {"w+", O_RDWR | O_CREAT, true},
        {"a", O_WRONLY | O_CREAT | O_APPEND, false},
        {"a+", O_RDWR | O_CREAT | O_APPEND, false},
    };
    std::string base;
    for (char c : mode)
    {
        if (c != 'b')
        {
            base.push_back(c);
        }
    }
    for (const ModeFlags& entry : table)
    {
        if (base == entry.mode)
        {
            flags = entry.flags;
            truncate = entry.truncate;
            return true;
        }
    }
    return false;
}

}  // namespace

std::FILE* OpenOwnFileNoFollow(const std::string& path, const std::string& mode, int& error,
                               bool userOnly)
{
    int flags = 0;
    bool truncate = false;
    if (!OpenFlagsOf(mode, flags, truncate))
    {
        error = EINVAL;
        return nullptr;
    }
    const int descriptor =
        open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, userOnly ? 0600 : 0666);
    if (descriptor < 0)
    {
        error = errno;
        return nullptr;
    }
    struct stat status
    {
    };
    if (fstat(descriptor, &status) != 0)
    {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    if (status.st_uid != geteuid())
    {
        error = EACCES;
        close(descriptor);
        return nullptr;
    }
    if (userOnly && (status.st_mode & 0077) != 0 && fchmod(descriptor, status.st_mode & 0700) != 0)
    {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    if (truncate && S_ISREG(status.st_mode) && ftruncate(descriptor, 0) != 0)
    {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, mode.c_str());
    if (file == nullptr)
    {
        error = errno;
        close(descriptor);
    }
    return file;
}

}  // namespace klplatform

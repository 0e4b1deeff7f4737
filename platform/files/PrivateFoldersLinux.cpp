#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/PrivateFolders.h"

namespace klplatform
{
namespace
{

std::string TemporaryRoot()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/')
    {
        std::string root(tmpdir);
        while (root.size() > 1 && root.back() == '/')
        {
            root.pop_back();
        }
        return root;
    }
    return "/tmp";
}

// Creates the folder when missing and accepts it only when it is private.
std::string EnsurePrivateFolder(const std::string& path, int& error)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = errno;
        return std::string();
    }
    if (!IsPrivateFolder(path))
    {
        error = EPERM;
        return std::string();
    }
    error = 0;
    return path;
}

}  // namespace

bool IsPrivateFolder(const std::string& path)
{
    struct stat status
    {
    };
    if (lstat(path.c_str(), &status) != 0)
    {
        return false;
    }
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 0077) == 0 &&
           (status.st_mode & 0700) == 0700;
}

std::string PerUserTemporaryFolder(int& error)
{
    const std::string root = TemporaryRoot();
    const std::string separator = root == "/" ? "" : "/";
    return EnsurePrivateFolder(root + separator + "kolmarinth-" + std::to_string(geteuid()), error);
}

std::string PrivateRuntimeFolder(int& error)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
    {
        std::string path(runtime);
        while (path.size() > 1 && path.back() == '/')
        {
            path.pop_back();
        }
        if (IsPrivateFolder(path))
        {
            error = 0;
            return path;
        }
    }
    const std::string parent = PerUserTemporaryFolder(error);
    if (parent.empty())
    {
        return parent;
    }
    return PrivateSubfolder(parent, "runtime", error);
}

std::string PrivateSubfolder(const std::string& parent, const std::string& name, int& error)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    {
        error = EINVAL;
        return std::string();
    }
    return EnsurePrivateFolder(parent + "/" + name, error);
}

}  // namespace klplatform

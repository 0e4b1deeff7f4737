#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <vector>

#include "platform/files/ContainedFileOpen.h"

namespace klplatform
{
namespace
{

constexpr mode_t kFolderMode = 0755;

// The components of a relative path, or false for a path that is absolute,
// empty, or holds an empty component, "." or "..".
bool SplitRelativePath(const std::string& relativePath, std::vector<std::string>& components)
{
    components.clear();
    if (relativePath.empty())
    {
        return false;
    }
    std::string::size_type start = 0;
    for (;;)
    {
        const std::string::size_type end = relativePath.find('/', start);
        std::string component = relativePath.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos)
        {
            return false;
        }
        components.push_back(std::move(component));
        if (end == std::string::npos)
        {
            return true;
        }
        start = end + 1;
    }
}

FileDescriptor OpenFolder(const std::string& folder, int& error)
{
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    error = descriptor.IsValid() ? 0 : errno;
    return descriptor;
}

// The folder `name` inside `parent`, never through a link; made first when
// missing and `create` is set.
FileDescriptor OpenChildFolder(const FileDescriptor& parent, const std::string& name, bool create,
                               int& error)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor child(::openat(parent.Get(), name.c_str(), kFlags));
    if (!child.IsValid() && errno == ENOENT && create)
    {
        // Another thread or process may make it in between; that is fine as
        // long as what stands there afterwards is a folder and no link.
        if (::mkdirat(parent.Get(), name.c_str(), kFolderMode) != 0 && errno != EEXIST)
        {
            error = errno;
            return FileDescriptor();
        }
        child.Reset(::openat(parent.Get(), name.c_str(), kFlags));
    }
    error = child.IsValid() ? 0 : errno;
    struct stat status
    {
    };
    // With O_DIRECTORY a link says ENOTDIR; it is told apart so that every
    // link in the way reads the same.
    if (error == ENOTDIR &&
        ::fstatat(parent.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
    {
        error = ELOOP;
    }
    return child;
}

// Walks `components` but the last `keepLast` from `folder`, returning the
// innermost folder reached.
FileDescriptor WalkFolders(const std::string& folder, const std::vector<std::string>& components,
                           std::size_t keepLast, bool create, int& error)
{
    FileDescriptor current = OpenFolder(folder, error);
    for (std::size_t index = 0; current.IsValid() && index + keepLast < components.size(); ++index)
    {
        current = OpenChildFolder(current, components[index], create, error);
    }
    return current;
}

}  // namespace

FileDescriptor OpenFileBelowFolder(const std::string& folder, const std::string& relativePath,
                                   int flags, mode_t mode, bool createFolders, int& error)
{
    std::vector<std::string> components;
    if (!SplitRelativePath(relativePath, components))
    {
        error = EINVAL;
        return FileDescriptor();
    }
    const FileDescriptor parent = WalkFolders(folder, components, 1, createFolders, error);
    if (!parent.IsValid())
    {
        return FileDescriptor();
    }
    // Non-blocking for the open alone: opening a pipe for writing would wait
    // for a reader, and a pipe is refused right after anyway.
    FileDescriptor file(::openat(parent.Get(), components.back().c_str(),
                                 flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
    if (!file.IsValid())
    {
        // ENXIO: a pipe without a reader or a socket, neither a regular file.
        error = errno == ENXIO ? EINVAL : errno;
        return file;
    }
    struct stat status
    {
    };
    if (::fstat(file.Get(), &status) != 0)
    {
        error = errno;
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode))
    {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return FileDescriptor();
    }
    const int statusFlags = ::fcntl(file.Get(), F_GETFL);
    if (statusFlags < 0 || ::fcntl(file.Get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
    {
        error = errno;
        return FileDescriptor();
    }
    error = 0;
    return file;
}

int MakeFoldersBelowFolder(const std::string& folder, const std::string& relativePath)
{
    std::vector<std::string> components;
    if (!SplitRelativePath(relativePath, components))
    {
        return EINVAL;
    }
    int error = 0;
    WalkFolders(folder, components, 0, true, error);
    return error;
}

bool FolderHasRoomFor(const std::string& folder, std::uint64_t bytes)
{
    struct statvfs status
    {
    };
    if (::statvfs(folder.c_str(), &status) != 0)
    {
        return true;
    }
    const std::uint64_t blockSize = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    const std::uint64_t blocks = status.f_bavail;
    // Compared in blocks, so that no product of two large numbers wraps.
    const std::uint64_t needed = bytes / blockSize + (bytes % blockSize != 0 ? 1 : 0);
    return needed <= blocks;
}

std::string JoinBelowFolder(const std::string& folder, const std::string& relativePath)
{
    if (folder.empty())
    {
        return relativePath;
    }
    if (folder.back() == '/')
    {
        return folder + relativePath;
    }
    return folder + "/" + relativePath;
}

}  // namespace klplatform

#include "platform/files/ContainedReplacementFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/files/ContainedFileOpen.h"
#include "platform/files/FileDescriptor.h"

namespace klplatform
{
namespace
{

// Enough for any number of downloads racing for one name; uniqueness is
// enforced by O_EXCL, the suffix only keeps collisions rare.
constexpr unsigned kMaxNameAttempts = 100;
// The name is cut so that prefix and suffix still fit the file-name limit
// of 255 bytes.
constexpr std::size_t kMaxNamePart = 150;

std::string TemporaryName(const std::string& name, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return "." + name.substr(0, kMaxNamePart) + "." + std::to_string(getpid()) + "." +
           std::to_string(counter++) + "." +
           std::to_string(static_cast<unsigned long long>(ticks) % 1000000ULL) + "." +
           std::to_string(attempt) + ".part";
}

// Whether `name` in the folder may be replaced: absent, a regular file this
// process may write (`replacesFile`, with the permission bits of `mode`) or a
// symbolic link (looked at, not followed). False with `error` for anything
// else.
bool CheckReplaceable(int folder, const std::string& name, bool& replacesFile, mode_t& mode,
                      int& error)
{
    struct stat existing
    {
    };
    if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
        {
            error = errno;
            return false;
        }
        return true;
    }
    if (S_ISDIR(existing.st_mode))
    {
        error = EISDIR;
        return false;
    }
    if (S_ISREG(existing.st_mode))
    {
        if (::faccessat(folder, name.c_str(), W_OK, 0) != 0)
        {
            error = EACCES;
            return false;
        }
        replacesFile = true;
        mode = existing.st_mode & 07777;
    }
    else if (!S_ISLNK(existing.st_mode))
    {
        error = EINVAL;
        return false;
    }
    return true;
}

// A write stream over a descriptor of its own (`file` closes with its
// owner); on failure the temporary file at `path` is removed again.
std::FILE* StreamOfTemporaryFile(const FileDescriptor& file, const std::string& path, int& error)
{
    const int streamDescriptor = ::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = streamDescriptor < 0 ? nullptr : ::fdopen(streamDescriptor, "wb");
    if (stream == nullptr)
    {
        error = errno;
        if (streamDescriptor >= 0)
        {
            ::close(streamDescriptor);
        }
        ::unlink(path.c_str());
    }
    return stream;
}

}  // namespace

std::FILE* CreateReplacementFileBelowFolder(const std::string& folder, const std::string& name,
                                            std::string& temporaryPath, int& error)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    {
        error = EINVAL;
        return nullptr;
    }
    const FileDescriptor folderDescriptor(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderDescriptor.IsValid())
    {
        error = errno;
        return nullptr;
    }
    bool replacesFile = false;
    mode_t replacedMode = 0;
    if (!CheckReplaceable(folderDescriptor.Get(), name, replacesFile, replacedMode, error))
    {
        return nullptr;
    }
    for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt)
    {
        const std::string candidate = TemporaryName(name, attempt);
        FileDescriptor file =
            OpenFileBelowFolder(folder, candidate, O_WRONLY | O_CREAT | O_EXCL, 0666, false, error);
        if (!file.IsValid())
        {
            if (error == EEXIST)
            {
                continue;
            }
            return nullptr;
        }
        const std::string candidatePath = JoinBelowFolder(folder, candidate);
        if (replacesFile && ::fchmod(file.Get(), replacedMode) != 0)
        {
            error = errno;
            ::unlink(candidatePath.c_str());
            return nullptr;
        }
        std::FILE* stream = StreamOfTemporaryFile(file, candidatePath, error);
        if (stream == nullptr)
        {
            return nullptr;
        }
        temporaryPath = candidatePath;
        error = 0;
        return stream;
    }
    error = EEXIST;
    return nullptr;
}

}  // namespace klplatform

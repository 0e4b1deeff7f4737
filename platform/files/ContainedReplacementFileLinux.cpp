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
    struct stat existing
    {
    };
    bool replacesFile = false;
    if (::fstatat(folderDescriptor.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISDIR(existing.st_mode))
        {
            error = EISDIR;
            return nullptr;
        }
        if (S_ISREG(existing.st_mode))
        {
            if (::faccessat(folderDescriptor.Get(), name.c_str(), W_OK, 0) != 0)
            {
                error = EACCES;
                return nullptr;
            }
            replacesFile = true;
        }
        else if (!S_ISLNK(existing.st_mode))
        {
            error = EINVAL;
            return nullptr;
        }
    }
    else if (errno != ENOENT)
    {
        error = errno;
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
        if (replacesFile && ::fchmod(file.Get(), existing.st_mode & 07777) != 0)
        {
            error = errno;
            ::unlink(candidatePath.c_str());
            return nullptr;
        }
        // The stream gets a descriptor of its own; this one closes here.
        const int streamDescriptor = ::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0);
        std::FILE* stream = streamDescriptor < 0 ? nullptr : ::fdopen(streamDescriptor, "wb");
        if (stream == nullptr)
        {
            error = errno;
            if (streamDescriptor >= 0)
            {
                ::close(streamDescriptor);
            }
            ::unlink(candidatePath.c_str());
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

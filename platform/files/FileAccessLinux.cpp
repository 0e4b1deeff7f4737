#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/files/FileAccess.h"

namespace klplatform
{
namespace
{

// A name suffix that differs between calls and processes; uniqueness is
// enforced by O_EXCL, this only keeps collisions rare.
std::string UniqueSuffix(unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return "." + std::to_string(getpid()) + "." + std::to_string(counter++) + "." +
           std::to_string(static_cast<unsigned long long>(ticks) % 1000000ULL) + "." +
           std::to_string(attempt) + ".part";
}

// "<folder>/.<name>" of the target, the name cut so that the suffix still
// fits the file-name limit.
std::string HiddenSiblingPrefix(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name.substr(0, 150);
}

}  // namespace

bool HasReadWriteAccess(const std::string& path)
{
    return access(path.c_str(), R_OK | W_OK) == 0;
}

std::FILE* CreateReplacementFile(const std::string& target, std::string& temporaryPath, int& error)
{
    struct stat targetStatus
    {
    };
    const bool targetExists = stat(target.c_str(), &targetStatus) == 0;
    if (targetExists && (!S_ISREG(targetStatus.st_mode) || access(target.c_str(), W_OK) != 0))
    {
        error = S_ISDIR(targetStatus.st_mode) ? EISDIR : EACCES;
        return nullptr;
    }
    if (!targetExists && errno != ENOENT)
    {
        error = errno;
        return nullptr;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = HiddenSiblingPrefix(target) + UniqueSuffix(attempt);
        const int descriptor =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0)
        {
            if (errno == EEXIST)
            {
                continue;
            }
            error = errno;
            return nullptr;
        }
        if (targetExists && fchmod(descriptor, targetStatus.st_mode & 07777) != 0)
        {
            error = errno;
            close(descriptor);
            unlink(candidate.c_str());
            return nullptr;
        }
        std::FILE* file = fdopen(descriptor, "wb");
        if (file == nullptr)
        {
            error = errno;
            close(descriptor);
            unlink(candidate.c_str());
            return nullptr;
        }
        temporaryPath = candidate;
        return file;
    }
    error = EEXIST;
    return nullptr;
}

int ReplaceFile(const std::string& source, const std::string& target)
{
    return rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace klplatform

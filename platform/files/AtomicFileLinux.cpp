#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/PathComponents.h"

namespace klplatform
{
namespace
{
int WriteAll(int descriptor, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(result);
    }
    return 0;
}

// The folder that holds the file; "." for a name without a folder.
std::string FolderOf(const std::string& path)
{
    const std::string parent = ParentFolderOf(path);
    return parent.empty() ? std::string(".") : parent;
}
}  // namespace

int ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        return errno;
    }
    char buffer[16384];
    int error = 0;
    for (;;)
    {
        const ssize_t result = ::read(descriptor, buffer, sizeof(buffer));
        if (result < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            error = errno;
            break;
        }
        if (result == 0)
        {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(result));
    }
    ::close(descriptor);
    return error;
}

int ReplaceFileAtomically(const std::string& path, const std::string& bytes, unsigned permissions)
{
    std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        return errno;
    }
    int error = ::fchmod(descriptor, static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
    if (error == 0)
    {
        error = WriteAll(descriptor, bytes);
    }
    if (error == 0 && ::fsync(descriptor) != 0)
    {
        error = errno;
    }
    if (::close(descriptor) != 0 && error == 0)
    {
        error = errno;
    }
    if (error == 0 && ::rename(name.data(), path.c_str()) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        ::unlink(name.data());
        return error;
    }
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

int CreateDirectories(const std::string& path, unsigned permissions)
{
    if (path.empty())
    {
        return EINVAL;
    }
    std::size_t position = 0;
    while (position != std::string::npos)
    {
        position = path.find('/', position + 1);
        const std::string prefix = path.substr(0, position);
        if (prefix.empty())
        {
            continue;
        }
        if (::mkdir(prefix.c_str(), static_cast<mode_t>(permissions)) != 0 && errno != EEXIST)
        {
            return errno;
        }
    }
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
    {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

int RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        return errno;
    }
    return 0;
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockFilePath)
{
    const int descriptor =
        ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
    {
        m_error = errno;
        return;
    }
    while (::flock(descriptor, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            m_error = errno;
            ::close(descriptor);
            return;
        }
    }
    m_descriptor = descriptor;
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_descriptor >= 0)
    {
        ::flock(m_descriptor, LOCK_UN);
        ::close(m_descriptor);
    }
}

}  // namespace klplatform

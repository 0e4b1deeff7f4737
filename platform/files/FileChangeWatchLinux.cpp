#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>

#include "platform/files/FileChangeWatch.h"
#include "platform/files/FileDescriptor.h"

namespace klplatform
{

namespace
{

constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;

std::string JoinPath(const std::string& directory, const std::string& name)
{
    return directory == "/" ? "/" + name : directory + "/" + name;
}

bool IsDirectory(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

class InotifyWatch final : public FileChangeWatch
{
public:
    InotifyWatch(int inotifyFd, int wakeFd) : m_inotify(inotifyFd), m_wake(wakeFd) {}

    // Watches `directory` and the directories below it; the entries found
    // below are appended to `found` when given.
    int AddTree(const std::string& directory, std::vector<std::string>* found)
    {
        const int wd = inotify_add_watch(m_inotify.Get(), directory.c_str(), kWatchMask);
        if (wd < 0)
        {
            return errno;
        }
        m_directories[wd] = directory;

        DIR* listing = opendir(directory.c_str());
        if (!listing)
        {
            return 0;  // gone again, or unreadable: its own events still arrive
        }
        std::vector<std::string> subdirectories;
        while (const dirent* entry = readdir(listing))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
            {
                continue;
            }
            const std::string path = JoinPath(directory, name);
            if (found)
            {
                found->push_back(path);
            }
            const bool isDirectory =
                entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && IsDirectory(path));
            if (isDirectory)
            {
                subdirectories.push_back(path);
            }
        }
        closedir(listing);
        for (const std::string& subdirectory : subdirectories)
        {
            AddTree(subdirectory, found);
        }
        return 0;
    }

    bool WaitForChanges(std::vector<std::string>& paths, int& error) override
    {
        paths.clear();
        error = 0;
        while (paths.empty())
        {
            if (m_interrupted)
            {
                return false;
            }
            pollfd descriptors[2] = {{m_inotify.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
            if (poll(descriptors, 2, -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                error = errno;
                return false;
            }
            if (m_interrupted)
            {
                return false;
            }
            if ((descriptors[0].revents & POLLIN) && !ReadEvents(paths, error))
            {
                return false;
            }
        }
        return true;
    }

    void Interrupt() override
    {
        m_interrupted = true;
        const std::uint64_t one = 1;
        // A full counter still wakes the poll; nothing else can go wrong here.
        [[maybe_unused]] const ssize_t written = write(m_wake.Get(), &one, sizeof(one));
    }

private:
    bool ReadEvents(std::vector<std::string>& paths, int& error)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;)
        {
            const ssize_t length = read(m_inotify.Get(), buffer, sizeof(buffer));
            if (length < 0)
            {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                {
                    return true;
                }
                if (errno == EINTR)
                {
                    continue;
                }
                error = errno;
                return false;
            }
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                HandleEvent(*event, paths);
            }
        }
    }

    void HandleEvent(const inotify_event& event, std::vector<std::string>& paths)
    {
        if (event.mask & IN_IGNORED)
        {
            m_directories.erase(event.wd);
            return;
        }
        const auto directory = m_directories.find(event.wd);
        if (directory == m_directories.end() || event.len == 0)
        {
            return;
        }
        const std::string path = JoinPath(directory->second, event.name);
        Add(paths, path);
        if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)))
        {
            std::vector<std::string> found;
            AddTree(path, &found);
            for (const std::string& entry : found)
            {
                Add(paths, entry);
            }
        }
    }

    static void Add(std::vector<std::string>& paths, const std::string& path)
    {
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
        {
            paths.push_back(path);
        }
    }

    FileDescriptor m_inotify;
    FileDescriptor m_wake;
    std::atomic<bool> m_interrupted{false};
    // Watch descriptor -> watched directory; used by the waiting thread only.
    std::map<int, std::string> m_directories;
};

}  // namespace

std::unique_ptr<FileChangeWatch> FileChangeWatch::Create(const std::string& directory, int& error)
{
    error = 0;
    const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
    {
        error = errno;
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
    {
        error = errno;
        close(inotifyFd);
        return nullptr;
    }
    auto watch = std::make_unique<InotifyWatch>(inotifyFd, wakeFd);
    std::string root = directory;
    while (root.size() > 1 && root.back() == '/')
    {
        root.pop_back();
    }
    error = watch->AddTree(root, nullptr);
    return error == 0 ? std::move(watch) : nullptr;
}

}  // namespace klplatform

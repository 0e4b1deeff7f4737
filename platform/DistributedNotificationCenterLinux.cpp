#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationDatagram.h"
#include "platform/PrivateFolders.h"

namespace klplatform
{
namespace
{

constexpr const char* kSocketPrefix = "dn-";
constexpr const char* kSocketSuffix = ".sock";

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
    {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool IsSocketName(const std::string& name)
{
    const std::size_t prefix = std::strlen(kSocketPrefix);
    const std::size_t suffix = std::strlen(kSocketSuffix);
    return name.size() > prefix + suffix && name.compare(0, prefix, kSocketPrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kSocketSuffix) == 0;
}

}  // namespace

// Named, not anonymous: the center's implementation class holds these.
namespace notificationcenter
{

// The observers of one center; deliveries queued on the executor reach them
// through a weak reference, so a destroyed center gets none.
struct ObserverTable
{
    std::mutex mutex;
    DistributedNotificationCenter::ObserverId nextId = 1;
    std::map<DistributedNotificationCenter::ObserverId,
             std::pair<std::string, DistributedNotificationCenter::Observer>>
        observers;
};

void Deliver(const std::weak_ptr<ObserverTable>& weakTable, const std::string& name,
             const std::string& payload)
{
    const std::shared_ptr<ObserverTable> table = weakTable.lock();
    if (!table)
    {
        return;
    }
    std::vector<DistributedNotificationCenter::Observer> matching;
    {
        std::lock_guard<std::mutex> lock(table->mutex);
        for (const auto& entry : table->observers)
        {
            if (entry.second.first == name)
            {
                matching.push_back(entry.second.second);
            }
        }
    }
    for (const auto& observer : matching)
    {
        observer(name, payload);
    }
}

}  // namespace notificationcenter

using notificationcenter::Deliver;
using notificationcenter::ObserverTable;

class DistributedNotificationCenter::Impl
{
public:
    Impl(Executor executor, int socket, int wakeRead, int wakeWrite, std::string path)
        : m_executor(std::move(executor)),
          m_socket(socket),
          m_wakeRead(wakeRead),
          m_wakeWrite(wakeWrite),
          m_path(std::move(path)),
          m_table(std::make_shared<ObserverTable>())
    {
        m_thread = std::thread([this] { Receive(); });
    }

    ~Impl()
    {
        m_stop = true;
        const char wake = 1;
        if (write(m_wakeWrite, &wake, 1) < 0)
        {
            // The receiver still sees the flag at its next poll time-out.
        }
        m_thread.join();
        unlink(m_path.c_str());
        close(m_socket);
        close(m_wakeRead);
        close(m_wakeWrite);
    }

    ObserverId AddObserver(const std::string& name, Observer observer)
    {
        std::lock_guard<std::mutex> lock(m_table->mutex);
        const ObserverId id = m_table->nextId++;
        m_table->observers.emplace(id, std::make_pair(name, std::move(observer)));
        return id;
    }

    void RemoveObserver(ObserverId id)
    {
        std::lock_guard<std::mutex> lock(m_table->mutex);
        m_table->observers.erase(id);
    }

    const std::string& Path() const { return m_path; }

private:
    void Receive()
    {
        std::vector<std::uint8_t> buffer(kMaxNotificationDatagram + 1);
        while (!m_stop)
        {
            pollfd descriptors[2] = {{m_socket, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
            const int ready = poll(descriptors, 2, 1000);
            if (ready <= 0 || (descriptors[1].revents & POLLIN) != 0)
            {
                continue;
            }
            if ((descriptors[0].revents & POLLIN) != 0)
            {
                ReceiveOne(buffer);
            }
        }
    }

    void ReceiveOne(std::vector<std::uint8_t>& buffer)
    {
        iovec vector{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t received = recvmsg(m_socket, &message, MSG_DONTWAIT);
        if (received < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
            !FromSameUser(message))
        {
            return;
        }
        std::string name;
        std::string payload;
        if (!DecodeNotification(buffer.data(), static_cast<std::size_t>(received), name, payload))
        {
            return;
        }
        std::weak_ptr<ObserverTable> table = m_table;
        m_executor([table, name, payload] { Deliver(table, name, payload); });
    }

    static bool FromSameUser(msghdr& message)
    {
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header))
        {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
                header->cmsg_len >= CMSG_LEN(sizeof(ucred)))
            {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(header), sizeof(credentials));
                return credentials.uid == geteuid();
            }
        }
        return false;
    }

    Executor m_executor;
    const int m_socket;
    const int m_wakeRead;
    const int m_wakeWrite;
    const std::string m_path;
    std::shared_ptr<ObserverTable> m_table;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string DistributedNotificationCenter::DefaultFolder(int& error)
{
    const std::string runtime = PrivateRuntimeFolder(error);
    if (runtime.empty())
    {
        return runtime;
    }
    return PrivateSubfolder(runtime, "KolmarinthNotifications", error);
}

std::unique_ptr<DistributedNotificationCenter> DistributedNotificationCenter::Create(
    const std::string& folder, Executor executor, int& error)
{
    if (!executor)
    {
        error = EINVAL;
        return nullptr;
    }
    if (!IsPrivateFolder(folder))
    {
        error = EPERM;
        return nullptr;
    }
    const int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
    {
        error = errno;
        return nullptr;
    }
    const int on = 1;
    if (setsockopt(socketFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0)
    {
        error = errno;
        close(socketFd);
        return nullptr;
    }
    std::random_device random;
    std::string path;
    error = EADDRINUSE;
    for (int attempt = 0; attempt < 8 && error == EADDRINUSE; ++attempt)
    {
        path = folder + "/" + kSocketPrefix + std::to_string(getpid()) + "-" +
               std::to_string(random()) + kSocketSuffix;
        sockaddr_un address{};
        if (!MakeAddress(path, address))
        {
            error = ENAMETOOLONG;
            break;
        }
        error = bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                    ? 0
                    : errno;
    }
    int wake[2] = {-1, -1};
    if (error == 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        error = errno;
        unlink(path.c_str());
    }
    if (error != 0)
    {
        close(socketFd);
        return nullptr;
    }
    return std::unique_ptr<DistributedNotificationCenter>(new DistributedNotificationCenter(
        std::make_unique<Impl>(std::move(executor), socketFd, wake[0], wake[1], path)));
}

bool DistributedNotificationCenter::Post(const std::string& folder, const std::string& name,
                                         const std::string& payload, int& error,
                                         std::size_t* delivered)
{
    std::size_t count = 0;
    if (delivered != nullptr)
    {
        *delivered = 0;
    }
    error = CheckNotification(name, payload);
    if (error != 0)
    {
        return false;
    }
    if (!IsPrivateFolder(folder))
    {
        error = EPERM;
        return false;
    }
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
    {
        error = errno;
        return false;
    }
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0)
    {
        error = errno;
        closedir(directory);
        return false;
    }
    const std::string datagram = EncodeNotification(name, payload);
    while (const dirent* entry = readdir(directory))
    {
        const std::string path = folder + "/" + entry->d_name;
        struct stat status
        {
        };
        sockaddr_un address{};
        if (!IsSocketName(entry->d_name) || lstat(path.c_str(), &status) != 0 ||
            !S_ISSOCK(status.st_mode) || status.st_uid != geteuid() || !MakeAddress(path, address))
        {
            continue;
        }
        const ssize_t sent =
            sendto(sender, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        if (sent == static_cast<ssize_t>(datagram.size()))
        {
            ++count;
        }
        else if (sent < 0 && errno == ECONNREFUSED)
        {
            // Nobody is bound to it any more: its process ended without
            // removing it. No live process can hold this path (bind refuses
            // an existing one), so removing it cannot hurt anyone.
            unlink(path.c_str());
        }
    }
    close(sender);
    closedir(directory);
    if (delivered != nullptr)
    {
        *delivered = count;
    }
    error = 0;
    return true;
}

DistributedNotificationCenter::DistributedNotificationCenter(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter::ObserverId DistributedNotificationCenter::AddObserver(
    const std::string& name, Observer observer)
{
    return m_impl->AddObserver(name, std::move(observer));
}

void DistributedNotificationCenter::RemoveObserver(ObserverId id)
{
    m_impl->RemoveObserver(id);
}

const std::string& DistributedNotificationCenter::SocketPath() const
{
    return m_impl->Path();
}

}  // namespace klplatform

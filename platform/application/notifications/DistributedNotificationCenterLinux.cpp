#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/application/notifications/DistributedNotificationCenter.h"
#include "platform/application/notifications/NotificationDatagram.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/PrivateFolders.h"

namespace klplatform
{
namespace
{

constexpr char kEntryPrefix[] = "dn-";
constexpr char kSocketNamePrefix[] = "kolmarinth-notifications/";
// Posters send right after connecting; a connection that brings nothing
// within this time is dropped, so that a stalled poster holds up the others
// no longer than this.
constexpr int kPacketWaitMilliseconds = 1000;
constexpr int kConnectionBacklog = 64;

// A center's entry in the folder: "dn-", its process id, "-" and 16
// lower-case hexadecimal digits of a random number. Nothing else in the
// folder is taken for an entry.
std::string EntryName(pid_t process, std::uint64_t random)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
    return kEntryPrefix + std::to_string(process) + "-" + hex;
}

bool IsEntryName(const std::string& name)
{
    const std::size_t prefix = std::strlen(kEntryPrefix);
    const std::size_t dash = name.find('-', prefix);
    if (name.compare(0, prefix, kEntryPrefix) != 0 || dash == std::string::npos || dash == prefix ||
        dash - prefix > 10 || name.size() != dash + 1 + 16)
    {
        return false;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); };
    return std::all_of(name.begin() + prefix, name.begin() + dash, isDigit) &&
           std::all_of(name.begin() + dash + 1, name.end(), isHex);
}

// The socket an entry announces. Entries are short (see IsEntryName), so
// the name always fits an address.
std::string SocketNameOfEntry(const std::string& entry)
{
    return kSocketNamePrefix + entry;
}

struct AbstractAddress
{
    sockaddr_un address{};
    socklen_t length = 0;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// False when the name does not fit; the names of entries always do (see
// IsEntryName).
bool MakeAbstractAddress(const std::string& name, AbstractAddress& result)
{
    // The zero byte, the prefixes, at most ten digits, '-', 16 digits.
    static_assert(1 + (sizeof(kSocketNamePrefix) - 1) + (sizeof(kEntryPrefix) - 1) + 10 + 1 + 16 <=
                      sizeof(sockaddr_un::sun_path),
                  "the name of every entry's socket fits an address");
    result = AbstractAddress();
    result.address.sun_family = AF_UNIX;
    if (1 + name.size() > sizeof(result.address.sun_path))
    {
        return false;
    }
    // sun_path[0] stays 0: the name lies in the abstract namespace, and the
    // address's length, not a terminating zero, ends it.
    std::memcpy(result.address.sun_path + 1, name.data(), name.size());
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// Whether the process at the other end of a connection runs as this
// process's effective user, as the kernel recorded it when that end
// connected or started listening.
bool PeerIsSameUser(int connection)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == geteuid();
}

enum class Delivery
{
    Delivered,
    Skipped,   // busy or failing for now
    Ended,     // nobody of this user listens there any more
    NoSocket,  // this process can have no socket (errno tells why)
};

Delivery SendToCenter(const std::string& socketName, const std::string& packet)
{
    const FileDescriptor connection(
        socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!connection.IsValid())
    {
        return Delivery::NoSocket;
    }
    AbstractAddress address;
    if (!MakeAbstractAddress(socketName, address))
    {
        return Delivery::Skipped;
    }
    if (connect(connection.Get(), address.Get(), address.length) != 0)
    {
        // EAGAIN: its queue of connections is full.
        return errno == ECONNREFUSED ? Delivery::Ended : Delivery::Skipped;
    }
    if (!PeerIsSameUser(connection.Get()))
    {
        // Another user holds the name: the center that announced it has
        // ended (it held the name for as long as it ran).
        return Delivery::Ended;
    }
    const ssize_t sent =
        send(connection.Get(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(packet.size()) ? Delivery::Delivered : Delivery::Skipped;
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
    Impl(Executor executor, FileDescriptor listener, FileDescriptor wakeRead,
         FileDescriptor wakeWrite, std::string entryPath, std::string socketName)
        : m_executor(std::move(executor)),
          m_listener(std::move(listener)),
          m_wakeRead(std::move(wakeRead)),
          m_wakeWrite(std::move(wakeWrite)),
          m_entryPath(std::move(entryPath)),
          m_socketName(std::move(socketName)),
          m_table(std::make_shared<ObserverTable>())
    {
        m_thread = std::thread([this] { Receive(); });
    }

    ~Impl()
    {
        // The entry goes first: while it exists, its socket is listening.
        unlink(m_entryPath.c_str());
        m_stop = true;
        // The receiver sleeps until a sender connects or this byte arrives;
        // the empty pipe always takes one byte.
        const char wake = 1;
        while (write(m_wakeWrite.Get(), &wake, 1) < 0 && errno == EINTR)
        {
        }
        m_thread.join();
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

    const std::string& EntryPath() const { return m_entryPath; }
    const std::string& SocketName() const { return m_socketName; }

private:
    void Receive()
    {
        std::vector<std::uint8_t> buffer(kMaxNotificationDatagram + 1);
        while (!m_stop)
        {
            pollfd descriptors[2] = {{m_listener.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
            const int ready = poll(descriptors, 2, -1);
            if (ready <= 0 || (descriptors[1].revents & POLLIN) != 0)
            {
                continue;
            }
            if ((descriptors[0].revents & POLLIN) != 0)
            {
                AcceptWaiting(buffer);
            }
        }
    }

    // Takes every connection waiting on the listener, one packet from each.
    void AcceptWaiting(std::vector<std::uint8_t>& buffer)
    {
        while (!m_stop)
        {
            const FileDescriptor connection(
                accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!connection.IsValid())
            {
                return;  // none left (EAGAIN), or the system refuses one for now
            }
            if (PeerIsSameUser(connection.Get()))
            {
                ReceiveOne(connection.Get(), buffer);
            }
        }
    }

    void ReceiveOne(int connection, std::vector<std::uint8_t>& buffer)
    {
        pollfd descriptors[2] = {{connection, POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
        if (poll(descriptors, 2, kPacketWaitMilliseconds) <= 0 ||
            (descriptors[0].revents & POLLIN) == 0)
        {
            return;
        }
        iovec vector{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        const ssize_t received = recvmsg(connection, &message, MSG_DONTWAIT);
        if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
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

    Executor m_executor;
    const FileDescriptor m_listener;
    const FileDescriptor m_wakeRead;
    const FileDescriptor m_wakeWrite;
    const std::string m_entryPath;
    const std::string m_socketName;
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
    FileDescriptor listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.IsValid())
    {
        error = errno;
        return nullptr;
    }
    std::random_device random;
    std::string entry;
    error = EADDRINUSE;
    for (int attempt = 0; attempt < 8 && error == EADDRINUSE; ++attempt)
    {
        entry = EntryName(getpid(), (static_cast<std::uint64_t>(random()) << 32) | random());
        AbstractAddress address;
        if (!MakeAbstractAddress(SocketNameOfEntry(entry), address))
        {
            error = ENAMETOOLONG;
            break;
        }
        error = bind(listener.Get(), address.Get(), address.length) == 0 ? 0 : errno;
    }
    if (error == 0 && listen(listener.Get(), kConnectionBacklog) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        return nullptr;
    }
    // Announced only once it listens, so that an entry without a listener
    // means that its center has ended.
    const std::string entryPath = folder + "/" + entry;
    if (!FileDescriptor(
             open(entryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
             .IsValid())
    {
        error = errno;
        return nullptr;
    }
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        error = errno;
        unlink(entryPath.c_str());
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<DistributedNotificationCenter>(new DistributedNotificationCenter(
        std::make_unique<Impl>(std::move(executor), std::move(listener), FileDescriptor(wake[0]),
                               FileDescriptor(wake[1]), entryPath, SocketNameOfEntry(entry))));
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
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
    if (!directory)
    {
        error = errno;
        return false;
    }
    const std::string packet = EncodeNotification(name, payload);
    while (const dirent* entry = readdir(directory.get()))
    {
        const std::string path = folder + "/" + entry->d_name;
        struct stat status
        {
        };
        if (!IsEntryName(entry->d_name) || lstat(path.c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != geteuid())
        {
            continue;
        }
        switch (SendToCenter(SocketNameOfEntry(entry->d_name), packet))
        {
            case Delivery::Delivered:
                ++count;
                break;
            case Delivery::Ended:
                // Its process ended without removing it. A live center
                // holds its name from before its entry exists until after
                // the entry is gone, so removing it cannot hurt anyone.
                unlink(path.c_str());
                break;
            case Delivery::Skipped:
                break;
            case Delivery::NoSocket:
                error = errno;
                if (delivered != nullptr)
                {
                    *delivered = count;
                }
                return false;
        }
    }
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

const std::string& DistributedNotificationCenter::EntryPath() const
{
    return m_impl->EntryPath();
}

const std::string& DistributedNotificationCenter::SocketName() const
{
    return m_impl->SocketName();
}

}  // namespace klplatform

/*
 * Turns inotify records for one folder into calls of a callback on a separate thread, which is
 * started only if both descriptors and the watch could be set up. The thread sleeps in poll until
 * there are changes or a stop, empties the inotify queue and calls back at most once per wake-up.
 */
#include "platform/video/v4l2/DeviceFolderWatch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace klplatform
{

namespace
{

// A rename gives the old name with IN_MOVED_FROM and the new one with IN_MOVED_TO, so it counts if
// either has the prefix.
constexpr std::uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
// The name of the watch's thread (as /proc shows it).
constexpr const char* kWatchThreadName = "kl-device-watch";

}  // namespace

DeviceFolderWatch::DeviceFolderWatch(const std::string& folder, std::string prefix,
                                     std::function<void()> changed)
    : m_prefix(std::move(prefix)),
      m_changed(std::move(changed)),
      m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_stop(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!m_inotify.IsValid() || !m_stop.IsValid() ||
        inotify_add_watch(m_inotify.Get(), folder.c_str(), kWatchedChanges) < 0)
    {
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

DeviceFolderWatch::~DeviceFolderWatch()
{
    if (m_thread.joinable())
    {
        // An eventfd takes eight-byte writes. Run never reads the count back, so the stop is seen
        // even if the thread is not yet waiting in poll.
        const std::uint64_t one = 1;
        (void)!::write(m_stop.Get(), &one, sizeof one);
        m_thread.join();
    }
}

bool DeviceFolderWatch::NamesEntryWithPrefix(const char* records, std::size_t bytes,
                                             const std::string& prefix)
{
    std::size_t offset = 0;
    while (bytes - offset >= sizeof(inotify_event))
    {
        // Copied out, as `records` need not be aligned for the struct.
        inotify_event event;
        std::memcpy(&event, records + offset, sizeof event);
        const std::size_t next = offset + sizeof event + event.len;
        // Keeps offset within bytes, so the loop's subtraction cannot wrap. With a 16-byte header
        // and 32 bytes in all, a name length of 16 ends exactly at 32, while 32 exceeds the 16
        // left and stops the reading.
        if (event.len > bytes - offset - sizeof event)
        {
            return false;
        }
        const char* name = records + offset + sizeof event;
        // The name is padded with NULs to its length; it may fill it all.
        const std::size_t length = ::strnlen(name, event.len);
        if (length >= prefix.size() && std::memcmp(name, prefix.data(), prefix.size()) == 0)
        {
            return true;
        }
        offset = next;
    }
    return false;
}

void DeviceFolderWatch::Run()
{
    pthread_setname_np(pthread_self(), kWatchThreadName);
    // Room for many records: a hub plugged in makes several nodes at once.
    alignas(inotify_event) char records[16 * (sizeof(inotify_event) + 256)];
    for (;;)
    {
        pollfd entries[2] = {{m_inotify.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return;
        }
        // Looked at before the queue is read, so changes still waiting at a stop are not reported.
        if (entries[1].revents != 0)
        {
            return;
        }
        bool named = false;
        for (;;)
        {
            // The descriptor is non-blocking: an empty queue gives -1 and ends the loop instead of
            // holding the thread here, away from the stop descriptor.
            const ssize_t got = ::read(m_inotify.Get(), records, sizeof records);
            if (got <= 0)
            {
                break;
            }
            named = NamesEntryWithPrefix(records, static_cast<std::size_t>(got), m_prefix) || named;
        }
        if (named)
        {
            // Runs on this thread, so destroying the watch in here would make the thread join
            // itself.
            m_changed();
        }
    }
}

}  // namespace klplatform

#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/files/FileDescriptor.h"

namespace klplatform
{

// Follows the entries of one folder whose names start with a prefix (the
// video nodes of /dev): an entry made, removed, renamed or given other
// rights (udev makes a node first and opens it to the user after) calls
// the callback, once per batch of such changes.
//
// Threads: the callback runs on the watch's own thread, which the
// destructor stops and joins; the callback must not destroy the watch.
class DeviceFolderWatch
{
public:
    // False from IsWatching when the folder cannot be watched (then nothing
    // is ever reported).
    DeviceFolderWatch(const std::string& folder, std::string prefix, std::function<void()> changed);
    ~DeviceFolderWatch();
    DeviceFolderWatch(const DeviceFolderWatch&) = delete;
    DeviceFolderWatch& operator=(const DeviceFolderWatch&) = delete;

    bool IsWatching() const { return m_thread.joinable(); }

    // Whether a batch of inotify records (as read from its descriptor)
    // names an entry with the prefix; records cut short end the reading.
    static bool NamesEntryWithPrefix(const char* records, std::size_t bytes,
                                     const std::string& prefix);

private:
    void Run();

    const std::string m_prefix;
    const std::function<void()> m_changed;
    FileDescriptor m_inotify;
    FileDescriptor m_stop;  // an eventfd: written once to end the thread
    std::thread m_thread;
};

}  // namespace klplatform

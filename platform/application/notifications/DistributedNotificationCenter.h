#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klplatform
{

// Notifications between the processes of one user: a name and a UTF-8
// payload, posted to every process of the user that observes, the poster
// included.
//
// Each observing center listens on a local sequenced-packet socket in the
// abstract namespace (whose names, unlike socket paths, fit whatever the
// length of the temporary folder) and announces it by an entry in a folder
// private to the user (mode 0700, see PrivateFolders.h); the entry's name
// gives the socket's. Posting connects to the socket of every entry in that
// folder and sends the notification as one packet; an entry whose center
// has ended is removed on the way. Since anyone may bind a name in the
// abstract namespace, both ends check the other through the kernel-reported
// credentials of the connection: a poster sends only to a listener of the
// same user, and a center accepts only posters of the same user and only
// notifications that are well-formed (sizes within the limits below, valid
// UTF-8); anything else is dropped.
//
// Threads: a center runs one receiver thread, started by Create and joined by
// the destructor. Observers are never called on it: each delivery is handed
// to the executor given to Create (the application passes the main loop's
// Post), and looks up the observers of the name only when it runs there, so
// an observer removed (or a center destroyed) on the executor's thread is not
// called afterwards. AddObserver and RemoveObserver may be called from any
// thread.
class DistributedNotificationCenter
{
public:
    using Executor = std::function<void(std::function<void()>)>;
    using Observer = std::function<void(const std::string& name, const std::string& payload)>;
    using ObserverId = std::uint64_t;

    static constexpr std::size_t kMaxNameLength = 256;
    static constexpr std::size_t kMaxPayloadLength = 16 * 1024;

    // The user's notification folder: "KolmarinthNotifications" in the
    // private runtime folder, created when missing; empty with `error` set
    // when it cannot be had.
    static std::string DefaultFolder(int& error);

    // A center observing through a new socket in `folder`, which must be
    // private to the user. Null with `error` set when the folder is not
    // private, the executor is empty or the socket cannot be bound.
    static std::unique_ptr<DistributedNotificationCenter> Create(const std::string& folder,
                                                                 Executor executor, int& error);

    // Posts to every live center announced in `folder`. False with `error`
    // set when the name or payload is out of bounds or not UTF-8 (EINVAL,
    // EMSGSIZE), the folder cannot be read or is not private, or no socket
    // can be had; `delivered` (when given) counts the centers that took the
    // notification. A center whose queue is full is skipped, never waited
    // for.
    static bool Post(const std::string& folder, const std::string& name, const std::string& payload,
                     int& error, std::size_t* delivered = nullptr);

    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    ObserverId AddObserver(const std::string& name, Observer observer);
    // Does nothing for an unknown id.
    void RemoveObserver(ObserverId id);

    // The entry in the folder that announces this center.
    const std::string& EntryPath() const;
    // The name of this center's socket in the abstract namespace, without
    // the leading zero byte.
    const std::string& SocketName() const;

    class Impl;

private:
    explicit DistributedNotificationCenter(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace klplatform

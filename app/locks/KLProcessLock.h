#pragma once

#include <memory>
#include <string>

// An advisory lock (flock) on a lock file, which keeps one interface instance
// per user: the per-user lock is taken early in the launch and held for the
// life of the process; the global lock is taken for a moment during the
// single-instance check.
//
// Both files are named ".Kolmarinth.lock" and live in folders private to the
// user, so that no other user can create, replace or hold them:
// - per-user: the user's runtime folder (PrivateRuntimeFolder: the session's
//   $XDG_RUNTIME_DIR, emptied at log-out and boot, or a private folder under
//   the temporary folder);
// - global: the user's private folder (PerUserTemporaryFolder).
// With KL_HOME set, both lie under it. A folder that is not private to the
// user is never used: a new private folder takes its place, and the lock
// says so once in the log (TakeUntrustedFolderNotices).
// The file is opened without truncation and without following links, with
// mode 0600, and only a regular file of the user is locked.
//
// Releasing a held lock removes its file while the lock is still held. A
// process that opened the file just before cannot then be fooled into
// holding a lock on the removed file: after its flock succeeds, Lock()
// checks that the path still names the file it locked and starts over when
// it does not.
//
// The advisory lock belongs to the open file, so two objects in one process
// compete like two processes. Main thread only; every failure shows as
// IsLocked() false.
class KLProcessLock
{
public:
    enum Scope : unsigned
    {
        ScopeGlobal = 0,
        ScopeUser = 1,
    };

    // A new lock of that scope, already locked when possible.
    static std::unique_ptr<KLProcessLock> GlobalLock();
    static std::unique_ptr<KLProcessLock> UserLock();

    // Sets the lock name for the scope (a scope other than 0 is per-user)
    // and locks when asked. The name is empty when the scope's private folder
    // cannot be had (logged); such a lock never locks.
    KLProcessLock(unsigned scope, bool lockImmediately);
    // Unlock().
    ~KLProcessLock();
    KLProcessLock(const KLProcessLock&) = delete;
    KLProcessLock& operator=(const KLProcessLock&) = delete;

    // Nothing when already locked. Otherwise (re)opens the file and tries an
    // exclusive lock without waiting; when another process or object holds
    // it, the file stays open and IsLocked() is false.
    void Lock();
    // Nothing when no file is open. Removes the file when it was locked
    // (before releasing the lock), releases the lock and closes the file.
    void Unlock();
    bool IsLocked() const { return m_locked; }

    // Full path of the lock file.
    const std::string& LockName() const { return m_lockName; }

    // The lock file of a scope; empty (with a logged warning) when its folder
    // cannot be had.
    static std::string LockPathForScope(unsigned scope);

private:
    void CloseLockFile();

    bool m_locked = false;
    std::string m_lockName;
    int m_lockFile = -1;
};

#include "app/locks/KLProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/files/PrivateFolders.h"

namespace
{

constexpr const char* kLockFileName = ".Kolmarinth.lock";
// A process that keeps losing the race against holders who remove the file
// gives up after this many attempts (each one only repeats an open and a
// non-blocking flock).
constexpr int kLockAttempts = 8;

bool SameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::unique_ptr<KLProcessLock> KLProcessLock::GlobalLock()
{
    return std::make_unique<KLProcessLock>(ScopeGlobal, true);
}

std::unique_ptr<KLProcessLock> KLProcessLock::UserLock()
{
    return std::make_unique<KLProcessLock>(ScopeUser, true);
}

KLProcessLock::KLProcessLock(unsigned scope, bool lockImmediately)
    : m_lockName(LockPathForScope(scope))
{
    if (lockImmediately)
    {
        Lock();
    }
}

KLProcessLock::~KLProcessLock()
{
    Unlock();
    m_lockName.clear();
}

std::string KLProcessLock::LockPathForScope(unsigned scope)
{
    int error = 0;
    const std::string folder = scope == ScopeGlobal ? klplatform::PerUserTemporaryFolder(error)
                                                    : klplatform::PrivateRuntimeFolder(error);
    // Said here, where every instance asks for its folders at launch.
    for (const std::string& notice : klplatform::TakeUntrustedFolderNotices())
    {
        klhelper::Log(L"KLProcessLock: " + klhelper::Utf8ToWString(notice),
                      klhelper::LogLevelWarning);
    }
    if (folder.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"KLProcessLock: no private folder for scope %1% "
                                          L"(error %2%)") %
                          scope % error,
                      klhelper::LogLevelWarning);
        return std::string();
    }
    return folder + "/" + kLockFileName;
}

void KLProcessLock::Lock()
{
    if (m_locked || m_lockName.empty())
    {
        return;
    }
    for (int attempt = 0; attempt < kLockAttempts; ++attempt)
    {
        CloseLockFile();
        m_lockFile = open(m_lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat opened
        {
        };
        if (m_lockFile < 0 || fstat(m_lockFile, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != geteuid())
        {
            CloseLockFile();
            return;
        }
        if (flock(m_lockFile, LOCK_EX | LOCK_NB) != 0)
        {
            return;
        }
        // The holder before us may have removed the file between our open
        // and our flock; then we hold a lock nobody else can see.
        struct stat named
        {
        };
        if (lstat(m_lockName.c_str(), &named) == 0 && SameFile(opened, named))
        {
            fchmod(m_lockFile, 0600);
            m_locked = true;
            return;
        }
        flock(m_lockFile, LOCK_UN);
    }
}

void KLProcessLock::Unlock()
{
    if (m_lockFile < 0)
    {
        return;
    }
    if (m_locked)
    {
        // Removed while still held: see the class comment.
        unlink(m_lockName.c_str());
        flock(m_lockFile, LOCK_UN);
    }
    CloseLockFile();
    m_locked = false;
}

void KLProcessLock::CloseLockFile()
{
    if (m_lockFile >= 0)
    {
        close(m_lockFile);
        m_lockFile = -1;
    }
}

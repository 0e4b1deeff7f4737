#pragma once

#include <atomic>
#include <memory>

namespace klgui
{

// The process-wide cache of account pictures. The first GetInstance creates
// it and runs its start-up under the instance mutex, so that two first
// callers get the same, started cache; ReleaseInstance (once, at shutdown)
// takes it out, runs its shut-down outside the mutex and leaves the
// instance released: later calls get nothing and create nothing. Holders of
// the instance keep it alive until they let go. Any thread.
class AccountPictureCacheOSX : public std::enable_shared_from_this<AccountPictureCacheOSX>
{
public:
    AccountPictureCacheOSX() = default;
    virtual ~AccountPictureCacheOSX() = default;

    static std::shared_ptr<AccountPictureCacheOSX> GetInstance();
    static void ReleaseInstance();

    // Once on a new instance, and once at release.
    void StartUp();
    void ShutDown();
    bool IsStarted() const { return m_started; }
    bool IsStopped() const { return m_stopped; }

private:
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopped{false};
};

}  // namespace klgui

/*
 * Provides the channel's clock and its one-shot timers on top of the core's recurring timer.
 * Schedule wraps the call in a shared object; expiry, Cancel and the destructor then compete for
 * it under one mutex. The first of them takes the call out, so it runs exactly once.
 */
#include "network/securenetwork/channel/SecureChannelTimers.h"

#include <mutex>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/system/SystemInformation.h"
#include "core/threads/RecurringTimer.h"

namespace klencrypt
{

SecureChannelTimers::ScheduledCall::~ScheduledCall() = default;

SecureChannelTimers::~SecureChannelTimers() = default;

namespace
{

// One call and the timer that brings it; whichever of expiry and Cancel comes
// first takes the call out and runs it.
class SystemScheduledCall : public SecureChannelTimers::ScheduledCall,
                            public std::enable_shared_from_this<SystemScheduledCall>
{
public:
    explicit SystemScheduledCall(SecureChannelTimers::Call call) : m_call(std::move(call)) {}
    ~SystemScheduledCall() override { Cancel(); }

    void Start(std::chrono::milliseconds delay)
    {
        // Weak, since a strong pointer held by the timer would keep the object alive, and
        // releasing the handle would no longer cancel.
        std::weak_ptr<SystemScheduledCall> weak = shared_from_this();
        auto timer = klhelper::RecurringTimer::Create(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->Run(true);
                }
            },
            boost::posix_time::milliseconds(delay.count()), true, false);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timer = std::move(timer);
    }

    void Cancel() override
    {
        std::shared_ptr<klhelper::RecurringTimer> timer;
        {
            // Only the move is locked, because Run takes the same non-recursive mutex again.
            std::lock_guard<std::mutex> lock(m_mutex);
            timer = std::move(m_timer);
        }
        if (timer)
        {
            timer->Stop();
        }
        Run(false);
    }

private:
    void Run(bool expired)
    {
        SecureChannelTimers::Call call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            call = std::move(m_call);
            // A moved-from std::function is in an unspecified state, so it is emptied explicitly
            // and a second Run finds nothing.
            m_call = nullptr;
        }
        if (call)
        {
            // Called outside the lock, so the call may cancel its own handle.
            call(expired);
        }
    }

    std::mutex m_mutex;
    SecureChannelTimers::Call m_call;
    std::shared_ptr<klhelper::RecurringTimer> m_timer;
};

class SystemSecureChannelTimers : public SecureChannelTimers
{
public:
    std::uint64_t NowMilliseconds() override { return klhelper::GetTickCount(); }

    std::shared_ptr<ScheduledCall> Schedule(std::chrono::milliseconds delay, Call call) override
    {
        // Start uses shared_from_this, so the owning shared pointer must exist first.
        auto scheduled = std::make_shared<SystemScheduledCall>(std::move(call));
        scheduled->Start(delay);
        return scheduled;
    }
};

}  // namespace

std::shared_ptr<SecureChannelTimers> CreateSystemSecureChannelTimers()
{
    return std::make_shared<SystemSecureChannelTimers>();
}

}  // namespace klencrypt

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace klgui
{

class CClient;
class GuiTimer;
class GuiTimerSource;
struct TrayNotificationData;

// The inactivity rule of outgoing remote-control sessions, by the setting
// "InactiveTime" (minutes, 0 or negative = never): the minutes stored back within the
// offered range (30 to 480), and how many seconds before the end the user
// is warned (the row of the offered choices that holds the minutes).
int GetInactiveTimeMinutes();
int GetInactivityWarningSeconds(int minutes);
// 0 for 0 minutes; otherwise the first choice whose minutes reach `minutes`
// (1 to 9); 10 (the number of choices) beyond the last.
int GetInactivityOptionIndex(int minutes);

// Ends an outgoing remote-control session after the configured time without
// local input to the partner: for the last seconds a tray notice counts
// down, and at zero the session stops with end reason 3 (an inactive session
// timed out). The controller creates it for remote control only, starts it
// and reports every mouse, key and type-71 command it sends.
//
// Threads: the timer functions run on the timer source's thread (the I/O
// worker in the running program) and hold the tracker weakly;
// OnUserActivity comes from the session's sending thread or, through the
// notice, from the main thread. One mutex guards the state; the notice, the
// session's name and its stop are called outside it, so the stop may join a
// client thread that is reporting input at that moment. The destructor
// cancels the timer and closes the notice; it may run on the timer's thread.
class RcIdleTimeTracker : public std::enable_shared_from_this<RcIdleTimeTracker>
{
public:
    // Reads the inactive minutes (GetInactiveTimeMinutes) and the wait, the
    // time before the warning. Without a source the I/O worker's timers.
    explicit RcIdleTimeTracker(std::weak_ptr<CClient> session,
                               std::shared_ptr<GuiTimerSource> timers = nullptr);
    virtual ~RcIdleTimeTracker();
    RcIdleTimeTracker(const RcIdleTimeTracker&) = delete;
    RcIdleTimeTracker& operator=(const RcIdleTimeTracker&) = delete;

    // Arms the first wait; nothing when the session never times out.
    void Start();
    // The user acted: the next expiry counts the wait from now. A warning
    // shown closes at its next tick.
    void OnUserActivity();

    int GetInactiveMinutes() const { return m_inactiveMinutes; }
    std::chrono::milliseconds GetWait() const { return m_wait; }
    // The warning while it is shown; empty otherwise.
    std::shared_ptr<TrayNotificationData> GetWarning() const;

private:
    // Arms the wait timer `delay` from now with a fresh wait.
    void Restart(std::chrono::milliseconds delay);
    void CheckInput();
    void UpdateWarning();
    void CountDown();
    void TimeOut();
    void CloseWarning();
    template <typename Member>
    std::unique_ptr<GuiTimer> Arm(std::chrono::milliseconds delay, Member member);

    const std::weak_ptr<CClient> m_session;
    const std::shared_ptr<GuiTimerSource> m_timers;
    const int m_inactiveMinutes;
    const std::chrono::milliseconds m_wait;

    mutable std::mutex m_mutex;
    std::unique_ptr<GuiTimer> m_timer;
    std::chrono::milliseconds m_expiry{0};
    std::chrono::milliseconds m_remaining{0};
    bool m_activity = false;
    int m_secondsLeft = 0;
    std::shared_ptr<TrayNotificationData> m_warning;
};

}  // namespace klgui

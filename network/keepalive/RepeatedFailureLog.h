#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/logging/LogLineFilter.h"

namespace klnetwork
{

// Keeps a retry loop that fails the same way round after round from filling
// the log. The loop retries at its own fixed interval; only what it writes
// is thinned out:
// - While an attempt runs, every line logged is compared with the lines of
//   the earlier failed attempts since the last success. A line seen there
//   (numbers in it, such as a connection's number, do not count) is held
//   back; a new one is written, so each distinct failure appears once.
// - After the failed attempts 2, 4, 8, 16, ... one line says how many
//   attempts failed and what was held back. The steps double up to every
//   kMaxReportGap attempts, which at the loop's 3 s is more than six
//   minutes between two lines.
// - When the loop gets through, one line says after how many attempts, and
//   the next failure is written in full again.
// Outside an attempt nothing is held back, so the rest of the process logs
// as always; the filter is installed only while an attempt runs.
//
// Threads: the loop's calls come from its strand; Admit from whichever
// thread logs (state under a mutex).
class RepeatedFailureLog final : public klhelper::LogLineFilter,
                                 public std::enable_shared_from_this<RepeatedFailureLog>
{
public:
    static constexpr int kMaxReportGap = 128;
    // Distinct lines remembered per streak: an attempt writes a handful; a
    // line that changes every time must not grow the set without end.
    static constexpr std::size_t kMaxRemembered = 64;

    // `owner` starts the loop's own lines ("CKeepAliveClientClient").
    static std::shared_ptr<RepeatedFailureLog> Create(std::wstring owner);
    ~RepeatedFailureLog() override;

    // An attempt begins: its lines pass the filter until it ends.
    void AttemptStarted();
    // The attempt failed and the loop waits for the next one.
    void AttemptFailed();
    // The attempt got through.
    void Connected();
    // The loop stopped; an attempt that ran ends without a verdict and the
    // next start begins afresh.
    void Stopped();

    int FailedAttempts() const;

    bool Admit(int level, const std::wstring& text) override;

private:
    explicit RepeatedFailureLog(std::wstring owner);
    // Ends the running attempt's filtering; true when one ran.
    bool EndAttempt();
    void ResetStreak();

    const std::wstring m_owner;
    mutable std::mutex m_mutex;
    bool m_attemptRunning = false;
    int m_failedAttempts = 0;
    int m_nextReport = 2;
    int m_reportGap = 2;
    // The lines of the earlier failed attempts of the streak, and of the
    // running one (which may repeat its own lines: a search over two ports).
    std::set<std::wstring> m_seen;
    std::set<std::wstring> m_thisAttempt;
    std::size_t m_heldBack = 0;
    std::size_t m_heldBackInStreak = 0;
    std::wstring m_lastHeldBack;
};

}  // namespace klnetwork

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threads/CThread.h"

namespace klshared
{

// The desktop opened for each session on a thread of its own. A Wayland
// desktop's portal first asks the person at the desktop, whose dialog may
// stay open for minutes; meanwhile the desktop process goes on serving its
// other sessions: their logins, their ends, the sessions given up.
//
// Begin, Abandon, IsOpening and Stop from any thread; an opening may Begin
// another.
class ScreenOpenings
{
public:
    // Asked while the desktop is opened: true once the opening was given up
    // (the session ended, the process ends), and the person's answer is
    // waited for no longer.
    using Abandoned = std::function<bool()>;

    ScreenOpenings() = default;
    ~ScreenOpenings() { Stop(); }
    ScreenOpenings(const ScreenOpenings&) = delete;
    ScreenOpenings& operator=(const ScreenOpenings&) = delete;

    // Runs `open` for `session` on a thread of its own; false (and nothing
    // run) when that session is being opened already or Stop was called. An
    // earlier opening of the session that was abandoned but has not returned
    // yet is moved aside (joined when it returns or in Stop), and the new one
    // starts.
    bool Begin(std::uint32_t session, std::function<void(const Abandoned&)> open);
    // Gives up the session's opening: its `abandoned` answers true from now on.
    void Abandon(std::uint32_t session);
    // Whether the session's opening is still running (one abandoned and
    // moved aside by a newer one no longer counts).
    bool IsOpening(std::uint32_t session) const;
    // Gives up every opening and waits until each returned.
    void Stop();

private:
    struct Opening
    {
        std::shared_ptr<std::atomic<bool>> abandoned;
        std::unique_ptr<klhelper::CThread> thread;
    };

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Opening> m_openings;
    // Openings abandoned and replaced by a newer one of their session, until
    // they return.
    std::vector<Opening> m_windingDown;
    bool m_stopped = false;
};

}  // namespace klshared

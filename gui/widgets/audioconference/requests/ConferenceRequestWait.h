#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace klgui
{

class GuiTimer;

// The one request of an audio-conference request object that waits for its
// answer: which way it went (to the partner or to the master), its number,
// so that a late answer or time-out of an earlier request is told apart,
// and its time-out timer. Any thread.
class ConferenceRequestWait
{
public:
    enum class Way
    {
        None,
        Partner,
        Master
    };

    ConferenceRequestWait();
    ~ConferenceRequestWait();

    // Numbers a new request going `way`; answers of earlier ones are stale.
    std::uint64_t Begin(Way way);
    // Keeps the time-out of request `ticket` unless it ended already (an
    // answer may come before the timer is kept); otherwise drops it.
    void KeepTimeout(std::uint64_t ticket, Way way, std::unique_ptr<GuiTimer> timer);
    // Ends request `ticket` if it is the one under way and cancels its
    // time-out: the way it went, None for a stale one.
    Way Finish(std::uint64_t ticket);
    // Ends the request under way if it went `way`, whatever its number.
    void EndIfGoing(Way way);

private:
    std::mutex m_mutex;
    std::uint64_t m_ticket = 0;
    Way m_way = Way::None;
    std::unique_ptr<GuiTimer> m_timeout;
};

}  // namespace klgui

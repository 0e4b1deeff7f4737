#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "core/wire/BCommand.h"

namespace klnetwork
{

// The screen updates (command class 4, type 2) that wait beside their
// outgoing stream of the legacy data channel, and the rule by which a newer
// one replaces waiting ones. A command in a stream may already be deflated
// and cannot be taken back, so updates wait as commands while a packet is
// under way; once their stream has run empty they enter it, in order.
//
// A newer update replaces a waiting one only when the partner's screen ends
// up the same without it:
// - the newer paints the whole of its rectangle from its own data alone
//   (run lengths without XOR, JPEG without a header from the partner's
//   cache, a bitmap with its own colour table) and asks for a redraw;
// - its rectangle covers the older one's, and the older paints only its own
//   rectangle from its own data as well;
// - the partner does not keep the older one's data in its update cache,
//   where a later update could name it by key: caching was never switched
//   on in this channel, the older is marked not to be cached, or its data
//   is shorter than every minimum entry size the partner was given;
// - only acknowledgement requests and such self-contained updates lie
//   between them, which read nothing of the screen.
// Every other command enters its stream behind the waiting updates of that
// stream (Flush first), so nothing is reordered: display parameters, the
// pointer, a cache command or anything else stay exactly where they were
// queued, and only replaced updates are missing.
//
// Not locked: the owner calls it under its stream lock.
class WaitingScreenUpdates
{
public:
    static bool IsScreenUpdate(const klhelper::BCommand& command);

    // Notes a command that enters its stream: the cache commands tell what
    // the partner's update cache keeps.
    void NoteEntering(const klhelper::BCommand& command);

    // Adds a waiting update of the stream; the waiting updates it replaces
    // go. Their count.
    std::uint64_t Add(std::uint8_t flags, klhelper::BCommand update);

    bool IsEmpty(std::uint8_t flags) const;

    // The stream's waiting updates, oldest first; they wait no more.
    std::deque<klhelper::BCommand> Take(std::uint8_t flags);

    // Visits each stream with waiting updates: f(flags).
    template <typename F>
    void ForEachWaitingStream(F&& f) const
    {
        for (const auto& [flags, waiting] : m_waiting)
        {
            if (!waiting.empty())
            {
                f(flags);
            }
        }
    }

private:
    bool MayBeCachedByPartner(const klhelper::BCommand& update) const;

    std::map<std::uint8_t, std::deque<klhelper::BCommand>> m_waiting;
    // Whether a cache command ever switched the partner's caching on, and
    // the smallest minimum entry size a cache command gave (none yet: the
    // largest value).
    bool m_cachingSwitchedOn = false;
    std::uint32_t m_smallestMinEntrySize = UINT32_MAX;
};

}  // namespace klnetwork

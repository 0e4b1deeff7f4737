#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

class CServerClientBaseGUI;

// The title of a remote-control window's tab, from what the tab shows and
// its session. Never empty. Any thread.
class ClientTabTitleGenerator
{
public:
    // Shown instead of an empty title.
    static constexpr const wchar_t* kEmptyTitle = L"-";

    // By the tab's content mode: 0 a new connection, 1 and 6 the session's
    // partner, 3 a meeting's waiting room, 7 the partner ID (also without a
    // session), 8 a video call; any other mode has no title of its own.
    static std::wstring GenerateTitle(int contentMode,
                                      const std::shared_ptr<CServerClientBaseGUI>& session,
                                      const std::shared_ptr<klshared::CConnectParam>& connectParam);

    // The subject of the scheduled meeting a session joins, empty for an
    // instant meeting; the incoming side, which keeps the scheduled
    // meetings, installs it (empty: no incoming side).
    using ScheduledMeetingSubject = std::function<std::wstring(std::uint32_t sessionID)>;
    static void SetScheduledMeetingSubject(ScheduledMeetingSubject lookup);

    // The meeting's subject, else the instant-meeting text; empty without
    // the incoming side or a session.
    static std::wstring ForWaitingRoom(const std::shared_ptr<CServerClientBaseGUI>& session);
    // The video-call text for one participant or none, the other one's name
    // for two, the number of participants for more; empty without a session
    // or participant manager.
    static std::wstring ForVideoCall(const std::shared_ptr<CServerClientBaseGUI>& session);
};

}  // namespace klgui

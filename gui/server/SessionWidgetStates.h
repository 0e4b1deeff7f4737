#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace klshared
{
class CServerClientBase;
}

namespace klgui
{

// Which session-panel widgets one session offers, and how: built by the
// incoming session from its connection mode and its own participant's
// rights, read by the control panel of incoming sessions and used to make
// the widgets. A plain value; any thread.
struct SessionWidgetStates
{
    // The four state bytes of one widget type: available, enabled,
    // expanded, flash. A widget is made only when the first two are set.
    struct State
    {
        std::uint8_t available = 0;
        std::uint8_t enabled = 0;
        std::uint8_t expanded = 0;
        std::uint8_t flash = 0;

        bool CanCreate() const { return available != 0 && enabled != 0; }
        // The four bytes as one value, the first byte lowest.
        std::uint32_t ToValue() const;
    };

    State audioConference;
    State backMonitor;
    State chat;
    State fileShare;
    State sessionList;
    bool meetingSessionList = false;
    std::wstring sessionListTitle;
    std::wstring sessionListTitleAgain;
    bool meeting = false;
    State video;
    State whiteboard;

    // The record of the session: all zero but the session list, then by
    // connection mode (9 meeting, 1 remote control; other modes offer only
    // the session list).
    static SessionWidgetStates Build(const klshared::CServerClientBase& session);
    // Builds only once the session's participants are synchronised (state
    // 2); false, leaving the record, otherwise.
    bool TryBuild(const klshared::CServerClientBase& session);
    // The four state bytes of a widget type as one value; 0 for a type
    // without states.
    std::uint32_t GetForWidgetType(int widgetType) const;
    const State* Find(int widgetType) const;
};

}  // namespace klgui

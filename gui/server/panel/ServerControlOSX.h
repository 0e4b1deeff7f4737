#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gui/server/CServerControl.h"

namespace klgui
{

// The panel of incoming sessions as this platform makes it: it answers the
// service's control command 8, keeps the connection mode that decides
// whether its window is kept out of meetings (the panel base puts it on the
// meeting window blacklist), and lists the control-menu items.
//
// Threads: as CServerControl; the meeting query runs on the caller's thread.
class ServerControlOSX : public CServerControl
{
public:
    // Whether a meeting runs, as the incoming side's interface facade tells
    // it; without a query no meeting runs.
    using MeetingStartedQuery = std::function<bool()>;

    ServerControlOSX();
    ~ServerControlOSX() override;

    // Command 8 of class 1 refreshes the header; any other is left to others.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;
    // Stores the mode and shows it in the header.
    void SetConnectionMode(std::uint32_t mode) override;
    // With a meeting running, the session list and the back monitor;
    // otherwise the session list of remote control. None is checked.
    std::vector<ControlMenuItem> GetMenuItems() const override;

    static void SetMeetingStartedQuery(MeetingStartedQuery query);
};

}  // namespace klgui

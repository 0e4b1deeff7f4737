#pragma once

#include "network/sessions/members/BCommandClassHandler.h"

namespace klnetwork
{

// The sender of this side's meeting commands (class 6) to the meeting's
// router. A command handed to ReceivedCommand leaves, after the signals,
// serialised into one CMD_MEETING_CONTROL packet through the session's
// pseudo-routable command handler (to the local pseudo router while it is
// active, else to the partner with the session priority). It carries the
// own participant in parameter 1 unless it names a source already. Nothing
// leaves while the partner cannot take meeting commands (session command 49
// said so) or when the command does not serialise; both are logged.
//
// Threads: the caller's (the I/O worker for the members of the session).
class MeetingCommandSender : public BCommandClassHandler
{
public:
    using BCommandClassHandler::BCommandClassHandler;

protected:
    void DefaultHandler(klhelper::BCommand& command) override;
};

}  // namespace klnetwork

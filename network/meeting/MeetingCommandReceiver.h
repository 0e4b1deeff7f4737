#pragma once

#include "network/sessions/members/BCommandClassHandler.h"

namespace klnetwork
{

// The receiver of the partner's meeting commands (class 6). A commit
// control (type 7) is only logged; every other command goes to the
// session's persistent participant manager (a record made without one logs
// and drops it).
//
// Threads: the transport session's strand.
class MeetingCommandReceiver : public BCommandClassHandler
{
public:
    using BCommandClassHandler::BCommandClassHandler;

protected:
    void DefaultHandler(klhelper::BCommand& command) override;
};

}  // namespace klnetwork

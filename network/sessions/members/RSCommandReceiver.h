#pragma once

#include <cstdint>

#include "network/sessions/members/BCommandClassHandler.h"

namespace klnetwork
{

// The remote-support command receiver (class 12): decides by type which
// local processes get the partner's remote-support commands (2 the
// interface, 6 both, else the session's default mask; 0 drops). Types 5 and
// 6 also mark that the partner's information has arrived.
//
// Threads: the thread that delivers the partner's commands (the I/O worker).
class RSCommandReceiver : public BCommandClassHandler
{
public:
    using BCommandClassHandler::BCommandClassHandler;

    std::uint32_t RouteCommand(klhelper::BCommand& command);

protected:
    void DefaultHandler(klhelper::BCommand& command) override;
};

}  // namespace klnetwork

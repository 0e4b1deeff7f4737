#pragma once

#include <cstdint>

#include "core/wire/BCommand.h"
#include "transport/router/CRCmdAck.h"

namespace klasiolib
{

// A complete router command for this machine, as the relay hands it to the
// command handler: who sent it to whom, the command, and the acknowledgement
// object (none when the originator asked for no acknowledgement).
struct RouterBCommand
{
    std::uint32_t senderID = 0;
    std::uint32_t targetID = 0;
    klhelper::BCommand command;
    klhelper::RCmdAckPtr ack;
};

}  // namespace klasiolib

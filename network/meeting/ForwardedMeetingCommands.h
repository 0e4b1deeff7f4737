#pragma once

#include <cstdint>

#include "network/meeting/MeetingCommands.h"

namespace klasiolib
{

// Whether a meeting command of `type` is one the meeting's router passes
// from one participant to others, rather than one it answers or sends
// itself (streams 1 to 3, participants 4, 5 and 8, the commit 7, the end 9
// and the partner's removal 19). Only a forwarded command speaks for the
// participant in its parameter 1; the router's own name there whom they
// concern, which may be the receiver.
inline bool IsForwardedMeetingCommand(std::uint8_t type)
{
    using namespace klnetwork::meetingcommand;
    switch (type)
    {
        case kRegisterStream:
        case kCloseStream:
        case kSubscribeStream:
        case kAddParticipant:
        case kRemoveParticipant:
        case kCommitControl:
        case kChangeRole:
        case kEndSession:
        case kRemovePartner:
            return false;
        default:
            return true;
    }
}

}  // namespace klasiolib

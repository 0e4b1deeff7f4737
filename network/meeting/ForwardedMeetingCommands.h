#pragma once

#include <cstdint>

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
    switch (type)
    {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
        case 8:
        case 9:
        case 19:
            return false;
        default:
            return true;
    }
}

}  // namespace klasiolib

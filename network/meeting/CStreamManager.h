#pragma once

#include <cstdint>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
class CCommand;
}  // namespace klhelper

namespace klnetwork
{

// The session's stream manager: the meeting's data streams (screen, audio,
// video) of a session arrive here as CMD_DATA_STREAM packets. The streams
// belong to the meeting network; until it is part of the program a packet
// that arrives is logged at warning level and dropped, and no process
// subscribes to a stream; a command for the streams is dropped the same way.
//
// Threads: the transport session's strand.
class CStreamManager : public KLSessionInformationMember
{
public:
    using KLSessionInformationMember::KLSessionInformationMember;

    virtual void ReceivedDataStream(const klhelper::CCommand& command);
    // A session command for the partner, to go into one of the session's
    // own streams; without streams it is logged at warning level and
    // dropped.
    virtual void OutgoingKLCommand(const klhelper::BCommand& command);
    // Unsubscribes the process types of the mask from every stream.
    virtual void RemoveSubscribers(std::uint32_t processMask);
};

}  // namespace klnetwork

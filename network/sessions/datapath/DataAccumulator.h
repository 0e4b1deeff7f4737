#pragma once

#include <cstdint>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// The base of the session members that turn the partner's data bytes back
// into BCommands. DeliverCommand hands each one on by its command class
// (parameter 254; a command without one is a session command): class 4 to
// the session-command receiver, class 12 to the remote-support command
// receiver; other classes are not the data channel's and are dropped.
//
// Threads: the thread that delivers (the I/O worker).
class DataAccumulator : public KLSessionInformationMember
{
public:
    static constexpr std::uint8_t kClassSession = 4;
    static constexpr std::uint8_t kClassRemoteSupport = 12;

    using KLSessionInformationMember::KLSessionInformationMember;

    virtual void DeliverCommand(klhelper::BCommand& command);
};

}  // namespace klnetwork

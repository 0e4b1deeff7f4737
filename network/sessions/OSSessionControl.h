#pragma once

namespace klnetwork
{

// The OS-session control that the session-information manager owns: what
// the network side does for all network sessions of an OS session at once.
// The manager calls LastKLSessionTerminated after it removed a session and
// no open session remains.
//
// Threads: the caller's (the manager's session thread).
class OSSessionControl
{
public:
    virtual ~OSSessionControl() = default;
    virtual void LastKLSessionTerminated() = 0;
};

}  // namespace klnetwork

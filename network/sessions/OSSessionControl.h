#pragma once

#include <cstdint>

namespace klnetwork
{

// The OS-session control that the session-information manager owns: what
// the network side does for all network sessions of an OS session at once.
// The manager calls LastKLSessionTerminated after a session finished and no
// open session remains, and UpdateDesktopSessionFlag when a session of an
// OS session with a desktop process finished. The operations work on the
// registry's snapshots and keep no state of their own.
//
// Threads: the caller's (the I/O worker, the IPC server's connector
// events); no lock is held while a session is called.
class OSSessionControl
{
public:
    virtual ~OSSessionControl() = default;
    virtual void LastKLSessionTerminated() = 0;
    // Closes every session of the OS session with the reason; none for -1.
    virtual void TerminateWindowsSession(int osSession, int reason) = 0;
    // Closes the sessions of the OS session that its desktop process serves
    // (this machine is the shared side) with the reason; true when there
    // was one.
    virtual bool TerminateSharedSessions(int osSession, int reason) = 0;
    // The console moved to the target OS session: every shared
    // remote-control session of another OS session moves there; with
    // `closeOthers` every other session of another OS session closes with
    // reason 8. True when a session was moved.
    virtual bool SwitchDesktopSession(int targetOSSession, bool closeOthers) = 0;
    // A process of the OS session went away: its types no longer subscribe
    // to the sessions' participants and streams.
    virtual void RemoveSubscriberProcessesInOSSession(std::uint32_t processMask, int osSession) = 0;
    // Unless a shared session of the OS session is still connected: the
    // session flag of its desktop and interface connections, then the
    // desktop-session update to its desktop processes.
    virtual void UpdateDesktopSessionFlag(int osSession, std::uint32_t value) = 0;
    // Whether a session of the OS session still has a live carrier.
    virtual bool HasOpenSession(int osSession) = 0;
};

}  // namespace klnetwork

#pragma once

#include <functional>
#include <memory>

#include "network/sessions/OSSessionControl.h"

namespace klnetwork
{

class CInterProcessNetwork;
class CTerminalServer;
class MachineSettings;

// The OS-session control of this platform: the sweeps over the network
// sessions of one OS session (closing them, moving shared remote control to
// the console's OS session, dropping a vanished process from their
// subscribers, the desktop-session flag) on the session registry's
// snapshots. When the last product session of the machine has ended it may
// lock the console user's screen: with "AutoLockOnSessionEnd" set, the
// desktop process of the console session is asked to lock it (control type
// 114). The console session of root cannot be locked: the setting is
// switched off instead.
//
// Threads: any; it keeps no state. The network side's objects are looked up
// at each call and may be gone (shutdown).
class OSSessionControlOSX : public OSSessionControl
{
public:
    struct Sources
    {
        // The process-wide objects of the network side when empty.
        std::function<std::shared_ptr<MachineSettings>()> settings;
        std::function<std::shared_ptr<CTerminalServer>()> terminalServer;
        std::function<std::shared_ptr<CInterProcessNetwork>()> ipcServer;
    };

    OSSessionControlOSX();
    explicit OSSessionControlOSX(Sources sources);

    void LastKLSessionTerminated() override;
    void TerminateWindowsSession(int osSession, int reason) override;
    bool TerminateSharedSessions(int osSession, int reason) override;
    bool SwitchDesktopSession(int targetOSSession, bool closeOthers) override;
    void RemoveSubscriberProcessesInOSSession(std::uint32_t processMask, int osSession) override;
    void UpdateDesktopSessionFlag(int osSession, std::uint32_t value) override;
    bool HasOpenSession(int osSession) override;

private:
    void SendLockScreenToDesktop();

    Sources m_sources;
};

}  // namespace klnetwork

#pragma once

#include "app/boxes/KLSingleton.h"

// The single door of the interface's windows to the objects that serve
// incoming sessions, to the outgoing-session manager and to the local
// session-state record. Each method takes a counted reference to the object
// it forwards to and does nothing when that object does not exist (early in
// the start-up, after the shutdown). Main thread.
class ServerGUIInterface : public KLSingleton<ServerGUIInterface>
{
public:
    // Keeps a partner's remote input away from one of this program's windows.
    void BlockKolmarinthWindowForRemoteInput(int windowNumber);
    // Only while the incoming-session panel serves a meeting (mode 9).
    void AddWindowToMeetingBlacklist(int windowNumber);
    void RemoveWindowFromMeetingBlacklist(int windowNumber);
    // Applies a password-security level ("Security_PasswordStrength").
    void EnforcePasswordSecurity(int level);
    void GenerateNewSessionPassword(bool flag);
    // Ends every incoming session (reason 0).
    void RemoveAllServerThreads();
    // The screen was locked (event 7) or unlocked (event 8).
    void ScreenLocked();
    void ScreenUnlocked();
    bool AnyOutgoingConnections();
};

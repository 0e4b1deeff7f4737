#pragma once

#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"
#include "gui/mainwindow/InterfaceError.h"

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

    static constexpr const char* kInstantSupportErrorDomain = "com.kolmarinth.instantSupportError";
    static constexpr int kInvalidSessionCode = 1;
    static constexpr int kSessionNotStarted = 2;

    // Starts the network part of an instant-support session by its code
    // (s12-345-678). Without a password this machine registers with the
    // servers as the code's provider (the customer's side); with one it
    // logs in to the code like a supporter. `showWaitingRoom` adds the
    // waiting-room flag. Answers false, with the error in `error` when
    // given, for a code without a number (code 1) or when nothing could be
    // started: no outgoing-session manager, no IPC link, the login not
    // created (code 2).
    bool StartInstantSupportSession(const std::wstring& sessionCode,
                                    const std::optional<std::wstring>& password,
                                    bool showWaitingRoom,
                                    std::optional<klgui::InterfaceError>* error);
};

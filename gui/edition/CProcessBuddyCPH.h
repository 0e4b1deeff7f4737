#pragma once

#include <cstdint>
#include <string>

#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"

namespace klgui
{

// The temporary contact of a customised module without a service queue:
// signs this machine in to the contact-list server as a contact of the
// partner account ("CM_PartnerAccountID") under a display name, follows the
// partner entries' online state and opens the main window's chat pane
// (MainWindowEnableChatNotification) while one is online and
// "CPH_ChatInitAllowed" allows it, closing it
// (MainWindowDisableChatNotification) when none is.
//
// Process-wide state, no instances. Threads: contact-list events and setting
// changes arrive on the threads that raise them; the chat pane is opened and
// closed through the main-window logic (CMainWindow::EnableChat) on the main
// thread through the main-thread call, which returns when it ran (so these
// callbacks must not run while the main thread waits for them); without the
// main-window logic nothing opens. The state is under one lock that is never held while sending
// or posting. Nothing is called back after Stop returned.
class CProcessBuddyCPH
{
public:
    static constexpr const char* kEnableChatNotification = kMainWindowEnableChatNotification;
    static constexpr const char* kDisableChatNotification = kMainWindowDisableChatNotification;

    // Connects to the contact list's events and the three settings and
    // evaluates the signed-in state once.
    static void Start();
    // Ends the temporary contact (also before any sign-in, with zero ids)
    // and disconnects.
    static void Stop();

    static void ReceiveBuddyCmd(CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload);
    static void OnLoggedInChanged(bool online);
    static void OnClientIdChanged();
    static void OnDisplayNameChanged();
    // The contact tree's account properties: the temporary account id and
    // the display name.
    static void UpdateOwnAccountEntry();
};

}  // namespace klgui

#pragma once

namespace klgui
{

// The windows of the contact-list account: the chat processor receives the
// chat commands of the process's link and opens each chat's window, which
// sends over a request sender of its own; the sign-in window works on the
// process's account and is opened from the main window's Account menu and
// by the standard-input line "sign-in"; the contacts window shows the
// account's contact list and is opened from the same menu and by the line
// "contacts". Main thread, after the account and
// the service link exist.
void InstallAccountWindows();
// Drops the sign-in and contacts windows (the interface's shutdown).
void ReleaseAccountWindows();

}  // namespace klgui

#pragma once

namespace klgui
{

// Lets the connecting side's login ask the user for the partner's password
// in the password dialog, run modally on the main thread: its info line
// says why (the partner's password, or that the last one was wrong).
// Installed once the main window's objects exist; removed at the end.
void InstallPasswordPromptDialog();
void RemovePasswordPromptDialog();

}  // namespace klgui

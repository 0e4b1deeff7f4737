#pragma once

#include <cstdint>
#include <functional>

namespace klgui
{

// Lets the connecting side's login ask the user for the partner's password
// in the password dialog, shown as a sheet on the window that
// `parentWindow` names (main thread; 0: a window of its own): its info line
// says why (the partner's password, or that the last one was wrong). The
// login thread waits for the answer and closes the dialog when the login
// ends first. Installed once the main window's objects exist; removed at
// the end.
void InstallPasswordPromptDialog(std::function<std::int64_t()> parentWindow);
void RemovePasswordPromptDialog();

}  // namespace klgui

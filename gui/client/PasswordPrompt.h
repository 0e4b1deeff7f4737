#pragma once

#include <functional>

#include "gui/client/PasswordCache.h"

namespace klgui
{

// Where the connecting side's login asks its user for the partner's
// password: before answering a challenge for which it has none (none was
// given, or the partner said the last one was wrong). The application
// installs an asker that shows the password dialog; without one the login
// answers with the empty password, as a program without a user must.
//
// The asker runs on the login thread and blocks until the user answered:
// true with the record's password (or, for a system login, its logon user
// and password) filled in, false when the user cancelled. Any thread.
class PasswordPrompt
{
public:
    using Asker = std::function<bool(PasswordDialogStatus& record)>;

    // An empty asker removes the installed one.
    static void Install(Asker asker);
    static bool IsInstalled();
    // False without an asker.
    static bool Ask(PasswordDialogStatus& record);
};

}  // namespace klgui

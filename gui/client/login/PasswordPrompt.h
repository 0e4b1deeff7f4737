#pragma once

#include <functional>

#include "gui/client/login/PasswordCache.h"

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
// and password) filled in, false when the user cancelled. It gives up, false,
// once `stopped` answers true (the login ends, or the program), so that no
// thread that ends the login waits for the user. Any thread.
class PasswordPrompt
{
public:
    using Stopped = std::function<bool()>;
    using Asker = std::function<bool(PasswordDialogStatus& record, const Stopped& stopped)>;

    // An empty asker removes the installed one.
    static void Install(Asker asker);
    static bool IsInstalled();
    // False without an asker.
    static bool Ask(PasswordDialogStatus& record, const Stopped& stopped);
};

}  // namespace klgui

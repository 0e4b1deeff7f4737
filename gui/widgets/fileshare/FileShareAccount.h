#pragma once

#include <functional>
#include <memory>

#include <boost/signals2/connection.hpp>

namespace klgui
{

// The signed-in contact-list account as the file-share widget uses it: its
// login state and whether it is signed in. The account lives in a layer
// above the widgets; the application installs this link once at start-up.
// Without a link the widget follows no login state and treats the account
// as signed out.
//
// Threads: installed and read on any thread; the login-state slot runs on
// the thread that changes the state.
struct FileShareAccount
{
    // The account's login-state values (4: signed in).
    static constexpr int kLoggedIn = 4;

    using LoginStateSlot = std::function<void(int state)>;
    // Connects the slot to the account's login-state signal.
    std::function<boost::signals2::connection(LoginStateSlot)> connectLoginState;
    std::function<bool()> isLoggedIn;

    // An empty link removes the installed one.
    static void Install(std::shared_ptr<const FileShareAccount> account);
    static std::shared_ptr<const FileShareAccount> Get();
};

}  // namespace klgui

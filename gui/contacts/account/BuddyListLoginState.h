#pragma once

namespace klgui
{

// Whether the contact list is signed in: the setting "BuddyLoginState",
// false while it is not registered. Any thread.
bool IsBuddyListLoggedIn();
// Writes the setting for this run only (a sign-in is not remembered across
// starts); nothing when it already holds the value or the settings are
// missing. Its change signal runs on the calling thread.
void SetBuddyListLoggedIn(bool loggedIn);

}  // namespace klgui

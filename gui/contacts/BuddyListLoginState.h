#pragma once

namespace klgui
{

// Whether the contact list is signed in: the setting "BuddyLoginState",
// false while it is not registered. Any thread.
bool IsBuddyListLoggedIn();

}  // namespace klgui

/*
 * Reads the sign-in flag from the user settings afresh on each call, and answers false without
 * settings.
 */
#include "gui/contacts/BuddyListLoginState.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

bool IsBuddyListLoggedIn()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(L"BuddyLoginState") &&
           settings->GetBool(L"BuddyLoginState");
}

}  // namespace klgui

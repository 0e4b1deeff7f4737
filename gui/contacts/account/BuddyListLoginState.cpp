#include "gui/contacts/account/BuddyListLoginState.h"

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

void SetBuddyListLoggedIn(bool loggedIn)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(L"BuddyLoginState") ||
        settings->GetBool(L"BuddyLoginState") == loggedIn)
    {
        return;
    }
    settings->SetProperty(L"BuddyLoginState", klhelper::PropertyValue(loggedIn), true,
                          klhelper::ChangedByLogic);
}

}  // namespace klgui

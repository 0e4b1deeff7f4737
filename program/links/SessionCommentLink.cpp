#include "program/links/SessionCommentLink.h"

#include <mutex>

#include "app/events/NotificationCenter.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/edition/BuddyClientReceiveNotifications.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace session_comment_link
{

constexpr const wchar_t* kLoginStateKey = L"BuddyLoginState";

struct Observations
{
    std::mutex mutex;
    std::shared_ptr<KLUserDefaults> defaults;
    KLKeyValueObservable::ObserverToken loginState = 0;
    NotificationCenter::ObserverId accountProperties = 0;
    NotificationCenter::ObserverId accountChange = 0;
};

Observations& TheObservations()
{
    static Observations observations;
    return observations;
}

}  // namespace session_comment_link

bool IsSessionCommentAvailable()
{
    if (!IsBuddyListLoggedIn())
    {
        return false;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return false;
    }
    const auto options = root->GetAccountProperties().options;
    return options && options->LogSessionToConsole();
}

void InstallSessionCommentLink()
{
    using namespace session_comment_link;
    ClientWindowToolbarMenuProperties::SetCommentAvailability(&IsSessionCommentAvailable);
    const auto announce = []
    { ClientWindowToolbarMenuProperties::AnnounceCommentAvailabilityChanged(); };
    Observations& observations = TheObservations();
    std::lock_guard<std::mutex> lock(observations.mutex);
    observations.defaults = KLUserDefaults::GetKLUserDefaults();
    if (observations.defaults)
    {
        observations.loginState = observations.defaults->AddObserver(
            kLoginStateKey, [announce](const std::wstring&) { announce(); });
    }
    // The account's properties after a sign-in, and the server's answer to
    // the user's own change of them.
    observations.accountProperties = NotificationCenter::DefaultCenter().AddObserver(
        BuddyNotifications::kAccountProperty, [announce](const Notification&) { announce(); });
    observations.accountChange = NotificationCenter::DefaultCenter().AddObserver(
        BuddyNotifications::kAccountChange, [announce](const Notification&) { announce(); });
}

void ReleaseSessionCommentLink()
{
    using namespace session_comment_link;
    Observations& observations = TheObservations();
    std::shared_ptr<KLUserDefaults> defaults;
    KLKeyValueObservable::ObserverToken loginState = 0;
    NotificationCenter::ObserverId accountProperties = 0;
    NotificationCenter::ObserverId accountChange = 0;
    {
        std::lock_guard<std::mutex> lock(observations.mutex);
        defaults = std::move(observations.defaults);
        loginState = observations.loginState;
        accountProperties = observations.accountProperties;
        accountChange = observations.accountChange;
        observations.loginState = 0;
        observations.accountProperties = 0;
        observations.accountChange = 0;
    }
    // Outside the lock: a removal waits for a running observer.
    if (defaults && loginState != 0)
    {
        defaults->RemoveObserver(loginState, kLoginStateKey);
    }
    NotificationCenter::DefaultCenter().RemoveObserver(accountProperties);
    NotificationCenter::DefaultCenter().RemoveObserver(accountChange);
    ClientWindowToolbarMenuProperties::SetCommentAvailability(nullptr);
}

}  // namespace klgui

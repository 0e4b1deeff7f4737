#include "program/links/FileShareAccountLink.h"

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "core/logging/Logging.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/windows/SignInWindowController.h"
#include "gui/widgets/fileshare/FileShareAccount.h"
#include "gui/widgets/fileshare/KLWidgetFileShareMediator.h"
#include "program/services/AccountFactory.h"

namespace klgui
{
namespace file_share_account_link
{
using AccountLoginState = klguibackend::Account::LoginState;

std::mutex g_observerMutex;
NotificationCenter::ObserverId g_observer = 0;

// One sign-in asked for by a widget: the callback runs once, when the
// account is signed in or back at signed out (a failed or abandoned
// sign-in), and the connection ends with it.
struct PendingSignIn
{
    std::function<void()> callback;
    boost::signals2::scoped_connection connection;
};

void SignInFor(const std::function<void()>& callback)
{
    const auto account = GetProcessAccount();
    if (!account)
    {
        // No account can sign in here: the picker opens all the same.
        klhelper::Log(L"FileShareAccountLink: no account to sign in, the request goes on",
                      klhelper::LogLevelWarning);
        callback();
        return;
    }
    auto pending = std::make_shared<PendingSignIn>();
    pending->callback = callback;
    pending->connection = account->ConnectLoginStateChanged(
        [pending](AccountLoginState state)
        {
            if (state != AccountLoginState::LoggedIn && state != AccountLoginState::LoggedOut)
            {
                return;
            }
            const auto run = std::move(pending->callback);
            pending->connection.disconnect();
            if (run)
            {
                // Not inside the account's own signal.
                MainThreadPoster()(run);
            }
        });
    SignInWindowController::ShowShared();
}

}  // namespace file_share_account_link

void InstallFileShareAccountLink()
{
    auto link = std::make_shared<FileShareAccount>();
    link->connectLoginState = [](FileShareAccount::LoginStateSlot slot)
    {
        const auto account = GetProcessAccount();
        return account ? account->ConnectLoginStateChanged(
                             [slot](file_share_account_link::AccountLoginState state)
                             { slot(static_cast<int>(state)); })
                       : boost::signals2::connection();
    };
    link->isLoggedIn = []
    {
        const auto account = GetProcessAccount();
        return account && account->IsLoggedIn();
    };
    FileShareAccount::Install(std::move(link));

    const auto observer = NotificationCenter::DefaultCenter().AddObserver(
        KLWidgetFileShareMediator::kNeedsLoginNotification,
        [](const Notification& notification)
        {
            const auto found =
                notification.userInfo.find(KLWidgetFileShareMediator::kNeedsLoginCallbackKey);
            const auto* callback = found == notification.userInfo.end()
                                       ? nullptr
                                       : std::any_cast<std::function<void()>>(&found->second);
            if (callback == nullptr || !*callback)
            {
                klhelper::Log(L"FileShareAccountLink: a sign-in request without its callback",
                              klhelper::LogLevelWarning);
                return;
            }
            const std::function<void()> run = *callback;
            MainThreadPoster()([run] { file_share_account_link::SignInFor(run); });
        });
    std::lock_guard<std::mutex> lock(file_share_account_link::g_observerMutex);
    file_share_account_link::g_observer = observer;
}

void ReleaseFileShareAccountLink()
{
    NotificationCenter::ObserverId observer = 0;
    {
        std::lock_guard<std::mutex> lock(file_share_account_link::g_observerMutex);
        observer = std::exchange(file_share_account_link::g_observer, 0);
    }
    NotificationCenter::DefaultCenter().RemoveObserver(observer);
    FileShareAccount::Install(nullptr);
}

}  // namespace klgui

#include "gui/contacts/pictures/AccountPictureLoginState.h"

#include "gui/contacts/account/Account.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"

namespace klgui
{

boost::signals2::connection ConnectAccountPicturesToLoginState(
    klguibackend::Account::IAccount& account)
{
    using klguibackend::Account::LoginState;
    return account.ConnectLoginStateChanged(
        [](LoginState state)
        {
            // Signing in and waiting for the network keep what is open: the
            // account comes back as the same one or signs out.
            if (state == LoginState::LoggedIn)
            {
                AccountPictureInterface::SharedInstance()->SetupForLoggedInAccount();
            }
            else if (state == LoginState::LoggedOut || state == LoginState::NoNetwork)
            {
                AccountPictureInterface::SharedInstance()->LogoutAccount();
            }
        });
}

}  // namespace klgui

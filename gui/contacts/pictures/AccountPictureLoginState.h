#pragma once

#include <boost/signals2/connection.hpp>

namespace klguibackend
{
namespace Account
{
class IAccount;
}
}  // namespace klguibackend

namespace klgui
{

// Opens the signed-in account's picture cache when the account has signed
// in and closes it when it has signed out or lost the network (the
// interface's SetupForLoggedInAccount and LogoutAccount). The application
// connects it once the account exists and keeps the connection. Main thread,
// as the account's signal.
boost::signals2::connection ConnectAccountPicturesToLoginState(
    klguibackend::Account::IAccount& account);

}  // namespace klgui

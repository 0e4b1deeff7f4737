#pragma once

#include <memory>

class AccountWrapper;

namespace klguibackend
{
namespace Account
{
class IAccount;
}
}  // namespace klguibackend

namespace klgui
{

// Creates the process-wide account, delivering on the main thread, and
// returns its interface wrapper.
std::shared_ptr<AccountWrapper> CreateAccount();
// The process-wide account, empty before CreateAccount and after
// ReleaseAccount.
std::shared_ptr<klguibackend::Account::IAccount> GetProcessAccount();
// Signs the wrapper's account in with the stored login data when they ask
// for an automatic sign-in; once the client is online, if it is not yet. A
// failure forgets the partner passwords the outgoing connections kept.
void SignInAutomatically(AccountWrapper& wrapper);
// Shuts the process-wide account down and releases it.
void ReleaseAccount();
// Gives the wrapper to the application delegate (its account property).
void HandAccountWrapperToDelegate(std::shared_ptr<AccountWrapper> wrapper);

}  // namespace klgui

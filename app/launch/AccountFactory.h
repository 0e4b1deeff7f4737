#pragma once

#include <memory>

class AccountWrapper;

namespace klguibackend
{
class Account;
}

namespace klgui
{

// Creates the process-wide account, delivering on the main thread, and
// returns its interface wrapper.
std::shared_ptr<AccountWrapper> CreateAccount();
// The process-wide account, empty before CreateAccount and after
// ReleaseAccount.
std::shared_ptr<klguibackend::Account> GetProcessAccount();
// Shuts the process-wide account down and releases it.
void ReleaseAccount();
// Gives the wrapper to the application delegate (its account property).
void HandAccountWrapperToDelegate(std::shared_ptr<AccountWrapper> wrapper);

}  // namespace klgui

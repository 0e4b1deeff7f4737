#include "program/services/AccountFactory.h"

#include "gui/contacts/login/AccountWrapper.h"
#include "platform/application/loop/Application.h"
#include "platform/process/SharedSlot.h"
#include "program/KLAppDelegate.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<klguibackend::Account::IAccount> g_account;

}  // namespace

std::shared_ptr<AccountWrapper> CreateAccount()
{
    std::shared_ptr<AccountWrapper> wrapper = AccountWrapper::Create();
    g_account.Set(wrapper->GetAccount());
    return wrapper;
}

std::shared_ptr<klguibackend::Account::IAccount> GetProcessAccount()
{
    return g_account.Get();
}

void SignInAutomatically(AccountWrapper& wrapper)
{
    wrapper.TryAutoLoginWithAccountVisibility(klguibackend::Account::Visible);
}

void ReleaseAccount()
{
    const std::shared_ptr<klguibackend::Account::IAccount> account = g_account.Take();
    if (account)
    {
        account->Shutdown();
    }
}

void HandAccountWrapperToDelegate(std::shared_ptr<AccountWrapper> wrapper)
{
    if (auto* delegate =
            dynamic_cast<KLAppDelegate*>(klplatform::Application::Instance().GetDelegate()))
    {
        delegate->SetAccount(std::move(wrapper));
    }
}

}  // namespace klgui

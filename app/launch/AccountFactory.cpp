#include "app/launch/AccountFactory.h"

#include "app/dispatch/MainThreadDispatcher.h"
#include "app/launch/KLAppDelegate.h"
#include "gui/contacts/AccountWrapper.h"
#include "platform/application/loop/Application.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<klguibackend::Account> g_account;

}  // namespace

std::shared_ptr<AccountWrapper> CreateAccount()
{
    auto account = std::make_shared<klguibackend::Account>(MainThreadDispatcher::GetInstance());
    g_account.Set(account);
    return std::make_shared<AccountWrapper>(account);
}

std::shared_ptr<klguibackend::Account> GetProcessAccount()
{
    return g_account.Get();
}

void ReleaseAccount()
{
    const std::shared_ptr<klguibackend::Account> account = g_account.Take();
    if (account)
    {
        account->ShutDown();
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

#include "app/launch/AccountFactory.h"

#include <mutex>

#include "app/dispatch/MainThreadDispatcher.h"
#include "app/launch/KLAppDelegate.h"
#include "gui/contacts/AccountWrapper.h"
#include "platform/application/Application.h"

namespace klgui
{
namespace
{

std::mutex g_accountMutex;
std::shared_ptr<klguibackend::Account> g_account;

}  // namespace

std::shared_ptr<AccountWrapper> CreateAccount()
{
    auto account = std::make_shared<klguibackend::Account>(MainThreadDispatcher::GetInstance());
    {
        std::lock_guard<std::mutex> lock(g_accountMutex);
        g_account = account;
    }
    return std::make_shared<AccountWrapper>(account);
}

void ReleaseAccount()
{
    std::shared_ptr<klguibackend::Account> account;
    {
        std::lock_guard<std::mutex> lock(g_accountMutex);
        account.swap(g_account);
    }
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

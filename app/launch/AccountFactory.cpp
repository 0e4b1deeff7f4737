#include "app/launch/AccountFactory.h"

#include "app/launch/KLAppDelegate.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "gui/contacts/AccountWrapper.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/account/AccountBackend.h"
#include "platform/application/loop/Application.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<klguibackend::Account::IAccount> g_account;

}  // namespace

std::shared_ptr<AccountWrapper> CreateAccount()
{
    // Both dispatchers are the main thread's; the sender and the command
    // handlers use the process's service link. The contact-list root is
    // told each session.
    klguibackend::Detail::Account::Parts parts;
    parts.legacyBuddyList = CBListRoot::GetInstance();
    const std::shared_ptr<klguibackend::Account::IAccount> account =
        klguibackend::Detail::Account::Create(std::move(parts));
    g_account.Set(account);
    return std::make_shared<AccountWrapper>(account);
}

std::shared_ptr<klguibackend::Account::IAccount> GetProcessAccount()
{
    return g_account.Get();
}

void SignInAutomatically()
{
    const auto account = g_account.Get();
    if (!account)
    {
        return;
    }
    auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<
        std::shared_ptr<klguibackend::Account::LoginResult>>>();
    callback->onResult = [](const std::shared_ptr<klguibackend::Account::LoginResult>&)
    { klhelper::Log(L"The account signed in on its own", klhelper::LogLevelInfo); };
    callback->onError = [](const klguibackend::ErrorCode& error)
    {
        klhelper::Log(klhelper::LogFormat(L"The account's automatic sign-in failed: %1% (%2%)") %
                          error.GetCode() % error.GetText(),
                      klhelper::LogLevelWarning);
    };
    account->TryAutoLogin(callback, klguibackend::Account::Visible);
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

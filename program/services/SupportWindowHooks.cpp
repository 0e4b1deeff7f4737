#include "program/services/SupportWindowHooks.h"

#include <utility>

#include "app/environment/UserNames.h"
#include "gui/contacts/chat/CBuddyChatProcessor.h"
#include "program/services/AccountFactory.h"

namespace klgui
{

AccountTokenSignIn::AccountTokenSignIn(std::shared_ptr<klguibackend::Account::IAccount> account)
    : m_wrapper(std::move(account))
{
}

AccountTokenSignIn::~AccountTokenSignIn() = default;

void AccountTokenSignIn::LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                                            std::uint32_t tokenId,
                                            std::function<void(bool success)> requestFinished)
{
    m_wrapper.LoginAccountWithId(accountId, token, tokenId, std::move(requestFinished));
}

bool AccountTokenSignIn::LoginDidFinish() const
{
    return m_wrapper.LoginDidFinish();
}

void AccountTokenSignIn::Shutdown()
{
    m_wrapper.Shutdown();
}

namespace
{

// The main window's chat pane over the process's chat processor. Main
// thread.
class BuddyChatProcessorHook : public MainWindowPHController::ChatProcessor
{
public:
    void StartCustomModuleChatWithWindowNumber(int windowNumber) override
    {
        BuddyChatProcessorInterface::StartCustomModuleChatWithWindowNumber(windowNumber);
    }
    void CloseAllChats(bool keepComputerChats) override
    {
        BuddyChatProcessorInterface::CloseAllChats(keepComputerChats);
    }
};

}  // namespace

MainWindowPHController::Hooks SupportWindowHooks(std::function<void()> startTemporaryContact)
{
    MainWindowPHController::Hooks hooks;
    hooks.makeTokenSignIn = []() -> std::unique_ptr<MainWindowPHController::TokenSignIn>
    { return std::make_unique<AccountTokenSignIn>(GetProcessAccount()); };
    hooks.chat = std::make_shared<BuddyChatProcessorHook>();
    hooks.startTemporaryContact = std::move(startTemporaryContact);
    hooks.defaultMeetingName = [] { return klshared::GetDefaultMeetingUserName(); };
    return hooks;
}

}  // namespace klgui

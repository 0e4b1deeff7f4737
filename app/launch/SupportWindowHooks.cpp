#include "app/launch/SupportWindowHooks.h"

#include <utility>

#include "app/environment/UserNames.h"
#include "app/launch/AccountFactory.h"
#include "core/logging/Logging.h"
#include "gui/contacts/CBuddyChatProcessor.h"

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

void ChatProcessorStandIn::StartCustomModuleChatWithWindowNumber(int windowNumber)
{
    klhelper::Log(klhelper::LogFormat(L"ChatProcessorStandIn: this program has no chat client, "
                                      L"no chat starts in window %1%") %
                      windowNumber,
                  klhelper::LogLevelWarning);
}

void ChatProcessorStandIn::CloseAllChats(bool force)
{
    if (const auto processor = CBuddyChatProcessor::Peek())
    {
        processor->CloseAll(force);
    }
}

MainWindowPHController::Hooks SupportWindowHooks(std::function<void()> startTemporaryContact)
{
    MainWindowPHController::Hooks hooks;
    hooks.makeTokenSignIn = []() -> std::unique_ptr<MainWindowPHController::TokenSignIn>
    { return std::make_unique<AccountTokenSignIn>(GetProcessAccount()); };
    hooks.chat = std::make_shared<ChatProcessorStandIn>();
    hooks.startTemporaryContact = std::move(startTemporaryContact);
    hooks.defaultMeetingName = [] { return klshared::GetDefaultMeetingUserName(); };
    return hooks;
}

}  // namespace klgui

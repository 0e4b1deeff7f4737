#include "app/launch/SupportWindowHooks.h"

#include <utility>

#include "app/environment/UserNames.h"
#include "core/logging/Logging.h"
#include "gui/contacts/CBuddyChatProcessor.h"
#include "platform/application/loop/MainLoop.h"

namespace klgui
{

struct TokenSignInStandIn::State
{
    bool finished = false;
    bool shutDown = false;
};

TokenSignInStandIn::TokenSignInStandIn(Poster post)
    : m_post(std::move(post)), m_state(std::make_shared<State>())
{
    if (!m_post)
    {
        m_post = [](std::function<void()> work)
        { klplatform::MainLoop::Instance().Post(std::move(work)); };
    }
}

TokenSignInStandIn::~TokenSignInStandIn()
{
    m_state->shutDown = true;
}

void TokenSignInStandIn::LoginAccountWithId(std::uint32_t accountId, const std::wstring&,
                                            std::uint32_t,
                                            std::function<void(bool success)> requestFinished)
{
    klhelper::Log(klhelper::LogFormat(L"TokenSignInStandIn: this program has no contact-list "
                                      L"account sign-in, account %1% stays signed out") %
                      accountId,
                  klhelper::LogLevelWarning);
    m_post(
        [state = m_state, requestFinished = std::move(requestFinished)]
        {
            if (state->shutDown || state->finished)
            {
                return;
            }
            state->finished = true;
            if (requestFinished)
            {
                requestFinished(false);
            }
        });
}

bool TokenSignInStandIn::LoginDidFinish() const
{
    return m_state->finished;
}

void TokenSignInStandIn::Shutdown()
{
    m_state->shutDown = true;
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
    hooks.makeTokenSignIn = [] { return std::make_unique<TokenSignInStandIn>(); };
    hooks.chat = std::make_shared<ChatProcessorStandIn>();
    hooks.startTemporaryContact = std::move(startTemporaryContact);
    hooks.defaultMeetingName = [] { return klshared::GetDefaultMeetingUserName(); };
    return hooks;
}

}  // namespace klgui

#pragma once

#include <functional>
#include <memory>

#include "gui/edition/MainWindowPHController.h"

namespace klgui
{

// What the application delegate gives the support edition's main window:
// the local user's default name, the partner account's token sign-in and
// the chat processor, and the delegate's start of the temporary contact.
//
// The contact list's token sign-in and the chat client are not part of this
// program yet. Their stand-ins below say so at the warning level and do
// nothing else: the sign-in reports a failure (it never pretends that the
// account signed in), the chat is not started; closing all chats goes to
// the process's chat processor.

// The stand-in of the token sign-in. Main thread. Its completion is posted
// through `post` (never run inside LoginAccountWithId, whose caller may
// release the sign-in from the completion) and is dropped once Shutdown ran.
class TokenSignInStandIn : public MainWindowPHController::TokenSignIn
{
public:
    using Poster = std::function<void(std::function<void()>)>;

    // An empty `post` queues on the process's main loop.
    explicit TokenSignInStandIn(Poster post = nullptr);
    ~TokenSignInStandIn() override;

    void LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                            std::uint32_t tokenId,
                            std::function<void(bool success)> requestFinished) override;
    bool LoginDidFinish() const override;
    void Shutdown() override;

private:
    struct State;
    Poster m_post;
    std::shared_ptr<State> m_state;
};

// The stand-in of the chat processor. Main thread.
class ChatProcessorStandIn : public MainWindowPHController::ChatProcessor
{
public:
    void StartCustomModuleChatWithWindowNumber(int windowNumber) override;
    void CloseAllChats(bool force) override;
};

// The hooks for the support edition's main window; `startTemporaryContact`
// is the delegate's start of the temporary contact.
MainWindowPHController::Hooks SupportWindowHooks(std::function<void()> startTemporaryContact);

}  // namespace klgui

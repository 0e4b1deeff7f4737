#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/contacts/account/Account.h"

namespace klgui
{

// Signs the contact-list account in with a login token handed over from
// elsewhere (the support edition's partner account of a service queue) and
// reports the outcome once through a completion.
//
// The wrapper makes its own detached token key (the user's stored login
// data stay untouched) with the visibility 3 and follows the account's
// login state: a sign-in asked for while the account cannot start one (no
// network, still signing out) starts as soon as the account is signed out.
// It starts once per LoginAccountWithId: when the account refuses the token
// and returns to signed out, the wrapper does not try again (it would only
// repeat the refusal for ever).
//
// Main thread: made, called and released there; the account reports its
// results and states there. The completion runs on the main thread, at most
// once for the wrapper's first outcome; it may release the wrapper. The
// owner calls Shutdown before it releases the wrapper: the observation ends,
// a signed-in account is signed out, and nothing is called back afterwards.
class LoginWithTokenWrapper
{
public:
    using Completion = std::function<void(bool success)>;

    explicit LoginWithTokenWrapper(std::shared_ptr<klguibackend::Account::IAccount> account);
    ~LoginWithTokenWrapper();
    LoginWithTokenWrapper(const LoginWithTokenWrapper&) = delete;
    LoginWithTokenWrapper& operator=(const LoginWithTokenWrapper&) = delete;

    // Replaces the completion, makes the token key for `accountId` and signs
    // in at once when the account is signed out, else when it becomes so.
    void LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                            std::uint32_t tokenId, Completion requestFinished);
    // True from the first reported outcome on.
    bool LoginDidFinish() const;
    void Shutdown();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace klgui

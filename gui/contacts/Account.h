#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/io/IDispatcher.h"

namespace klguibackend
{

// The signed-in account. It delivers its results through the dispatcher.
//
// Threads: the login state is set and read on the main thread; the state
// signal runs its slots there, synchronously, in the order connected.
class Account
{
public:
    // The login state of a signed-in account.
    static constexpr int kLoginStateLoggedIn = 4;

    // The visibility the account shows, 0 to 3; requests carry it as 1 to 4.
    enum AccountVisibility : std::int32_t
    {
        Visible = 0
    };

    // A login token: the server's ID for it, the text that stands in for the
    // password at a token login, and the secret that deletes it.
    struct LoginToken
    {
        std::uint32_t tokenId = 0;
        std::wstring token;
        std::wstring tokenSecret;
    };

    // The prompt for a two-factor code: it is handed the completion, which it
    // calls once with the code the user entered or with `cancelled` set.
    using TwoFactorCompletion = std::function<void(std::int32_t code, bool cancelled)>;
    using TwoFactorPrompt = std::function<void(TwoFactorCompletion completion)>;

    // The credentials of one login: a name or an account ID, a password or a
    // login token, the two-factor prompt, the automatic-login flag and the
    // visibility to show once signed in.
    //
    // Threads: no lock of its own; its users serialise their calls.
    class ILoginKey
    {
    public:
        virtual void SetAutoLogin(bool on) = 0;
        virtual bool IsAutoLogin() const = 0;
        virtual void SetAccountName(const std::wstring& name) = 0;
        virtual std::wstring GetAccountName() const = 0;
        virtual void SetAccountId(std::uint32_t accountId) = 0;
        virtual std::uint32_t GetAccountId() const = 0;
        virtual void SetPassword(const std::wstring& password) = 0;
        virtual void SetTwoFactorPrompt(TwoFactorPrompt prompt) = 0;
        // The mask that stands in the password field for a secret the user
        // cannot see; empty when the key holds no credentials.
        virtual std::wstring GetPasswordMask() const = 0;
        virtual void SetLoginToken(const LoginToken& token) = 0;
        // A name or an account ID, and credentials.
        virtual bool IsComplete() const = 0;
        virtual void SetInitialVisibility(std::int32_t visibility) = 0;
        virtual ~ILoginKey() = default;
    };

    explicit Account(std::shared_ptr<klclientbase::IDispatcher> dispatcher)
        : m_dispatcher(std::move(dispatcher))
    {
    }
    virtual ~Account() = default;

    // Disconnects the account from its signals before it is released.
    virtual void ShutDown()
    {
        m_loginState.disconnect_all_slots();
        m_dispatcher.reset();
    }

    // A slot that takes each new login state; disconnect the answer to stop.
    boost::signals2::connection ConnectLoginState(std::function<void(int)> slot)
    {
        return m_loginState.connect(std::move(slot));
    }
    int GetLoginState() const { return m_state; }
    bool IsLoggedIn() const { return m_state == kLoginStateLoggedIn; }
    // The sign-in logic reports each change of the state here; a value equal
    // to the current one raises nothing.
    void SetLoginState(int state)
    {
        if (state == m_state)
        {
            return;
        }
        m_state = state;
        m_loginState(state);
    }

    // The signed-in account's ID and the base address of its pictures: 0
    // and empty until the sign-in logic reports them, which it does before
    // it reports the signed-in state. Any thread.
    std::uint32_t GetAccountID() const
    {
        std::lock_guard<std::mutex> lock(m_identityMutex);
        return m_accountId;
    }
    std::string GetPictureBaseURL() const
    {
        std::lock_guard<std::mutex> lock(m_identityMutex);
        return m_pictureBaseUrl;
    }
    void SetAccountIdentity(std::uint32_t accountId, std::string pictureBaseUrl)
    {
        std::lock_guard<std::mutex> lock(m_identityMutex);
        m_accountId = accountId;
        m_pictureBaseUrl = std::move(pictureBaseUrl);
    }

private:
    std::shared_ptr<klclientbase::IDispatcher> m_dispatcher;
    boost::signals2::signal<void(int)> m_loginState;
    int m_state = 0;
    mutable std::mutex m_identityMutex;
    std::uint32_t m_accountId = 0;
    std::string m_pictureBaseUrl;
};

}  // namespace klguibackend

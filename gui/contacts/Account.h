#pragma once

#include <functional>
#include <memory>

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

private:
    std::shared_ptr<klclientbase::IDispatcher> m_dispatcher;
    boost::signals2::signal<void(int)> m_loginState;
    int m_state = 0;
};

}  // namespace klguibackend

#pragma once

#include <memory>

#include "core/io/IDispatcher.h"

namespace klguibackend
{

// The signed-in account. It delivers its results through the dispatcher.
class Account
{
public:
    explicit Account(std::shared_ptr<klclientbase::IDispatcher> dispatcher)
        : m_dispatcher(std::move(dispatcher))
    {
    }
    virtual ~Account() = default;

    // Disconnects the account from its signals before it is released.
    virtual void ShutDown() { m_dispatcher.reset(); }

private:
    std::shared_ptr<klclientbase::IDispatcher> m_dispatcher;
};

}  // namespace klguibackend

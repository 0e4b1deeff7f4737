#pragma once

#include <memory>

#include "gui/contacts/Account.h"

// The interface's wrapper of the signed-in account.
class AccountWrapper
{
public:
    explicit AccountWrapper(std::shared_ptr<klguibackend::Account> account)
        : m_account(std::move(account))
    {
    }
    std::shared_ptr<klguibackend::Account> GetAccount() const { return m_account; }

private:
    std::shared_ptr<klguibackend::Account> m_account;
};

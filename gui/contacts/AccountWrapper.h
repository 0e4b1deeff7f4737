/*
 * Keeps a shared reference to the account for the wrapper's whole life and hands out further
 * references; a null account is kept as null.
 */
#pragma once

#include <memory>

#include "gui/contacts/Account.h"

// The interface's wrapper of the signed-in account.
class AccountWrapper
{
public:
    explicit AccountWrapper(std::shared_ptr<klguibackend::Account::IAccount> account)
        : m_account(std::move(account))
    {
    }
    std::shared_ptr<klguibackend::Account::IAccount> GetAccount() const { return m_account; }

private:
    std::shared_ptr<klguibackend::Account::IAccount> m_account;
};

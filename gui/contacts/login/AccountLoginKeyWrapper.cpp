#include "gui/contacts/login/AccountLoginKeyWrapper.h"

#include <utility>

AccountLoginKeyWrapper::AccountLoginKeyWrapper(std::shared_ptr<ILoginKey> key)
    : m_internalAccountLoginKey(SharedPointerContainer::CreateWithSharedPointer(std::move(key)))
{
}

std::shared_ptr<AccountLoginKeyWrapper::ILoginKey> AccountLoginKeyWrapper::GetAccountLoginKey()
    const
{
    return m_internalAccountLoginKey ? m_internalAccountLoginKey->Get<ILoginKey>() : nullptr;
}

bool AccountLoginKeyWrapper::IsAutoLoginEnabled() const
{
    const auto key = GetAccountLoginKey();
    return key && key->IsAutoLogin();
}

void AccountLoginKeyWrapper::SetAutoLoginEnabled(bool enabled)
{
    if (const auto key = GetAccountLoginKey())
    {
        key->SetAutoLogin(enabled);
    }
}

std::wstring AccountLoginKeyWrapper::GetLoginName() const
{
    const auto key = GetAccountLoginKey();
    return key ? key->GetAccountName() : std::wstring();
}

void AccountLoginKeyWrapper::SetLoginName(const std::wstring& name)
{
    if (const auto key = GetAccountLoginKey())
    {
        key->SetAccountName(name);
    }
}

std::uint32_t AccountLoginKeyWrapper::GetAccountId() const
{
    const auto key = GetAccountLoginKey();
    return key ? key->GetAccountId() : 0;
}

void AccountLoginKeyWrapper::SetAccountId(std::uint32_t accountId)
{
    if (const auto key = GetAccountLoginKey())
    {
        key->SetAccountId(accountId);
    }
}

void AccountLoginKeyWrapper::SetPassword(const std::wstring& password)
{
    if (const auto key = GetAccountLoginKey())
    {
        key->SetPassword(password);
    }
}

void AccountLoginKeyWrapper::SetToken(const klguibackend::Account::LoginToken& token)
{
    if (const auto key = GetAccountLoginKey())
    {
        key->SetLoginToken(token);
    }
}

void AccountLoginKeyWrapper::SetAccountVisibility(std::int32_t visibility)
{
    if (const auto key = GetAccountLoginKey())
    {
        key->SetInitialVisibility(visibility);
    }
}

bool AccountLoginKeyWrapper::IsLoginDataAvailable() const
{
    const auto key = GetAccountLoginKey();
    return key && key->IsComplete();
}

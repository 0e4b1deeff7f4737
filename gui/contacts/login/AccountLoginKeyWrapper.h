#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/boxes/SharedPointerContainer.h"
#include "gui/contacts/account/Account.h"

// The interface's face of one login key of the account backend: its values
// as properties, each read or written through the key. Without a key every
// write does nothing and every read answers 0, false or empty.
//
// Threads: as the key, whose users serialise their calls (the main thread).
class AccountLoginKeyWrapper
{
public:
    using ILoginKey = klguibackend::Account::ILoginKey;

    AccountLoginKeyWrapper() = default;
    explicit AccountLoginKeyWrapper(std::shared_ptr<ILoginKey> key);

    std::shared_ptr<SharedPointerContainer> GetInternalAccountLoginKey() const
    {
        return m_internalAccountLoginKey;
    }
    void SetInternalAccountLoginKey(std::shared_ptr<SharedPointerContainer> container)
    {
        m_internalAccountLoginKey = std::move(container);
    }
    // The key inside the box; empty without one.
    std::shared_ptr<ILoginKey> GetAccountLoginKey() const;

    bool IsAutoLoginEnabled() const;
    void SetAutoLoginEnabled(bool enabled);
    std::wstring GetLoginName() const;
    void SetLoginName(const std::wstring& name);
    std::uint32_t GetAccountId() const;
    void SetAccountId(std::uint32_t accountId);
    // Write-only, as the key keeps its secrets.
    void SetPassword(const std::wstring& password);
    void SetToken(const klguibackend::Account::LoginToken& token);
    void SetAccountVisibility(std::int32_t visibility);
    // The key holds a name or an account ID, and credentials.
    bool IsLoginDataAvailable() const;

private:
    std::shared_ptr<SharedPointerContainer> m_internalAccountLoginKey;
};

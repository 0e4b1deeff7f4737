#pragma once

#include <cstdint>
#include <string>

#include "gui/contacts/account/Account.h"

namespace klguibackend
{
namespace Detail
{

// The credentials of one account login. A bound key belongs to the current
// user's stored login data: it loads them when made and writes every change
// of the name or the secret back ("BuddyLoginName", "BuddyLoginPWAES",
// "BuddyLoginTokenAES", "BuddyLoginTokenSecretAES", "BuddyLoginTokenID",
// the secrets kept encrypted by the settings store), and keeps the secret
// there only while an automatic login is set in "BuddyLoginFlags". A
// detached key never touches storage.
//
// "BuddyLoginFlags": bits 0 to 2 mean a permanent automatic login, bits 3
// to 5 one for the next start only; each group is written all set or all
// clear.
//
// Threads: no lock of its own; its users (the account and its login dialog,
// all on the main thread) serialise their calls. The password, the token and
// its secret are never logged.
class LoginKey : public klguibackend::Account::ILoginKey
{
public:
    // What the password field shows for a secret the user cannot see: ten
    // asterisks.
    static const std::wstring& PasswordMask();

    explicit LoginKey(bool detached);
    ~LoginKey() override = default;
    LoginKey(const LoginKey&) = delete;
    LoginKey& operator=(const LoginKey&) = delete;

    // --- The key as its users see it. While locked, the setters of the name,
    // the ID, the password, the token and the initial visibility do nothing.
    void SetAutoLogin(bool on) override;
    bool IsAutoLogin() const override;
    void SetAccountName(const std::wstring& name) override;
    std::wstring GetAccountName() const override { return m_accountName; }
    void SetAccountId(std::uint32_t accountId) override;
    std::uint32_t GetAccountId() const override { return m_accountId; }
    // The mask itself means the user left the field alone: nothing changes.
    void SetPassword(const std::wstring& password) override;
    void SetTwoFactorPrompt(klguibackend::Account::TwoFactorPrompt prompt) override;
    std::wstring GetPasswordMask() const override;
    void SetLoginToken(const klguibackend::Account::LoginToken& token) override;
    bool IsComplete() const override;
    void SetInitialVisibility(std::int32_t visibility) override;

    // --- What the account and the login run use, also while locked.
    // The password replaces any token; the token replaces the password.
    void SetPasswordInternal(const std::wstring& password);
    void SetLoginTokenInternal(const klguibackend::Account::LoginToken& token);
    void ClearSecret();
    // Marks (or unmarks) the stored login data for one automatic login at
    // the next start; a permanent automatic login stays as it is.
    void SetOneTimeAutoLogin(bool on);
    bool IsOneTimeAutoLogin() const;
    // A password is usable only with a prompt for a second factor.
    bool HasPasswordCredential() const;
    bool HasTokenCredential() const;
    bool HasCredentials() const;
    std::wstring GetPassword() const { return m_password; }
    klguibackend::Account::LoginToken GetLoginToken() const;
    klguibackend::Account::TwoFactorPrompt GetTwoFactorPrompt() const { return m_twoFactorPrompt; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }
    bool IsDetached() const { return m_detached; }
    std::int32_t GetInitialVisibility() const { return m_initialVisibility; }
    void SetInitialVisibilityUnchecked(std::int32_t visibility)
    {
        m_initialVisibility = visibility;
    }
    // Writes the secret to the stored login data, or empties it there when
    // no automatic login is set (so a key without one wipes what an earlier
    // one kept).
    void SaveSecretToStorage();

private:
    const bool m_detached;
    bool m_locked = false;
    std::wstring m_accountName;
    std::uint32_t m_accountId = 0;
    std::wstring m_password;
    klguibackend::Account::TwoFactorPrompt m_twoFactorPrompt;
    std::uint32_t m_tokenId = 0;
    std::wstring m_token;
    std::wstring m_tokenSecret;
    std::int32_t m_initialVisibility = 3;
};

}  // namespace Detail
}  // namespace klguibackend

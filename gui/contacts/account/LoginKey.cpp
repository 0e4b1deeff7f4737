#include "gui/contacts/account/LoginKey.h"

#include "core/logging/Logging.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klguibackend
{
namespace Detail
{
namespace
{
namespace keys = klshared::UserSettingsKeys;

constexpr int kPermanentAutoLogin = 0x07;
constexpr int kOneTimeAutoLogin = 0x38;

std::shared_ptr<klshared::UserSettings> StoredLoginData(const wchar_t* purpose)
{
    auto settings = klshared::GetUserSettings();
    if (!settings && purpose != nullptr)
    {
        // The key cannot keep what it was given: said loudly, never pretended.
        klhelper::Log(std::wstring(L"LoginKey: no user settings, ") + purpose + L" not stored",
                      klhelper::LogLevelWarning);
    }
    return settings;
}

int ReadFlags()
{
    const auto settings = StoredLoginData(nullptr);
    return settings ? settings->GetInt(keys::BuddyLoginFlags) : 0;
}

void WriteFlags(int flags)
{
    if (const auto settings = StoredLoginData(L"the automatic-login flags"))
    {
        settings->SetProperty(keys::BuddyLoginFlags, klhelper::PropertyValue(flags), false,
                              klhelper::ChangedByLogic);
    }
}

const wchar_t* TrueOrFalse(bool value)
{
    return value ? L"true" : L"false";
}
}  // namespace

const std::wstring& LoginKey::PasswordMask()
{
    static const std::wstring mask(10, L'*');
    return mask;
}

LoginKey::LoginKey(bool detached) : m_detached(detached)
{
    if (m_detached)
    {
        return;
    }
    if (const auto settings = StoredLoginData(nullptr))
    {
        m_accountName = settings->GetString(keys::BuddyLoginName);
        m_password = settings->GetString(keys::BuddyLoginPWAES);
        m_token = settings->GetString(keys::BuddyLoginTokenAES);
        m_tokenSecret = settings->GetString(keys::BuddyLoginTokenSecretAES);
        m_tokenId = static_cast<std::uint32_t>(settings->GetInt(keys::BuddyLoginTokenID));
    }
}

void LoginKey::SetAutoLogin(bool on)
{
    if (m_detached)
    {
        return;
    }
    const int flags = ReadFlags();
    WriteFlags(on ? flags | kPermanentAutoLogin : flags & ~kPermanentAutoLogin);
}

bool LoginKey::IsAutoLogin() const
{
    if (m_detached)
    {
        return false;
    }
    const int flags = ReadFlags();
    return (flags & kPermanentAutoLogin) != 0 && (flags & kOneTimeAutoLogin) == 0;
}

void LoginKey::SetAccountName(const std::wstring& name)
{
    if (m_locked || name == m_accountName)
    {
        return;
    }
    m_accountName = name;
    if (m_detached)
    {
        return;
    }
    if (const auto settings = StoredLoginData(L"the login name"))
    {
        settings->SetProperty(keys::BuddyLoginName, klhelper::PropertyValue(name), false,
                              klhelper::ChangedByLogic);
    }
}

void LoginKey::SetAccountId(std::uint32_t accountId)
{
    if (!m_locked)
    {
        m_accountId = accountId;
    }
}

void LoginKey::SetPassword(const std::wstring& password)
{
    if (m_locked || password == PasswordMask())
    {
        return;
    }
    SetPasswordInternal(password);
}

void LoginKey::SetTwoFactorPrompt(klguibackend::Account::TwoFactorPrompt prompt)
{
    m_twoFactorPrompt = std::move(prompt);
}

std::wstring LoginKey::GetPasswordMask() const
{
    return HasCredentials() ? PasswordMask() : std::wstring();
}

void LoginKey::SetLoginToken(const klguibackend::Account::LoginToken& token)
{
    if (!m_locked)
    {
        SetLoginTokenInternal(token);
    }
}

bool LoginKey::IsComplete() const
{
    return (!m_accountName.empty() || m_accountId != 0) && HasCredentials();
}

void LoginKey::SetInitialVisibility(std::int32_t visibility)
{
    if (!m_locked)
    {
        m_initialVisibility = visibility;
    }
}

void LoginKey::SetPasswordInternal(const std::wstring& password)
{
    m_password = password;
    m_tokenId = 0;
    m_token.clear();
    m_tokenSecret.clear();
    if (!m_detached)
    {
        SaveSecretToStorage();
    }
}

void LoginKey::SetLoginTokenInternal(const klguibackend::Account::LoginToken& token)
{
    m_tokenId = token.tokenId;
    m_token = token.token;
    m_tokenSecret = token.tokenSecret;
    m_password.clear();
    if (!m_detached)
    {
        SaveSecretToStorage();
    }
}

void LoginKey::ClearSecret()
{
    m_password.clear();
    m_token.clear();
    m_tokenSecret.clear();
    m_tokenId = 0;
    if (!m_detached)
    {
        SaveSecretToStorage();
    }
}

void LoginKey::SetOneTimeAutoLogin(bool on)
{
    // The stored flags change for a detached key too: the mark concerns the
    // user's stored login data, whichever key asks for it.
    int flags = ReadFlags();
    if (on)
    {
        if ((flags & kPermanentAutoLogin) == 0)
        {
            flags |= kOneTimeAutoLogin;
        }
    }
    else
    {
        if ((flags & kPermanentAutoLogin) != 0 && (flags & kOneTimeAutoLogin) != 0)
        {
            flags &= ~(kPermanentAutoLogin | kOneTimeAutoLogin);
        }
        flags &= ~kOneTimeAutoLogin;
    }
    WriteFlags(flags);
}

bool LoginKey::IsOneTimeAutoLogin() const
{
    return !m_detached && (ReadFlags() & kOneTimeAutoLogin) != 0;
}

bool LoginKey::HasPasswordCredential() const
{
    return !m_password.empty() && static_cast<bool>(m_twoFactorPrompt);
}

bool LoginKey::HasTokenCredential() const
{
    return m_tokenId != 0 && !m_token.empty();
}

bool LoginKey::HasCredentials() const
{
    return HasPasswordCredential() || HasTokenCredential();
}

klguibackend::Account::LoginToken LoginKey::GetLoginToken() const
{
    return klguibackend::Account::LoginToken{m_tokenId, m_token, m_tokenSecret};
}

void LoginKey::SaveSecretToStorage()
{
    if (klhelper::GetLogLevel() <= klhelper::LogLevelVerbose)
    {
        klhelper::Log(klhelper::LogFormat(L"LoginKey::SaveSecretToStorage: saving login secret: "
                                          L"password empty:%1% token empty:%2%") %
                          TrueOrFalse(m_password.empty()) % TrueOrFalse(m_token.empty()),
                      klhelper::LogLevelVerbose);
    }
    const auto settings = StoredLoginData(L"the login secret");
    if (!settings)
    {
        return;
    }
    const bool keep =
        (settings->GetInt(keys::BuddyLoginFlags) & (kPermanentAutoLogin | kOneTimeAutoLogin)) != 0;
    const auto text = [keep](const std::wstring& value)
    { return klhelper::PropertyValue(keep ? value : std::wstring()); };
    settings->SetProperty(keys::BuddyLoginPWAES, text(m_password), false, klhelper::ChangedByLogic);
    settings->SetProperty(keys::BuddyLoginTokenSecretAES, text(m_tokenSecret), false,
                          klhelper::ChangedByLogic);
    settings->SetProperty(keys::BuddyLoginTokenAES, text(m_token), false, klhelper::ChangedByLogic);
    settings->SetProperty(keys::BuddyLoginTokenID,
                          klhelper::PropertyValue(keep ? static_cast<int>(m_tokenId) : 0), false,
                          klhelper::ChangedByLogic);
}

}  // namespace Detail
}  // namespace klguibackend

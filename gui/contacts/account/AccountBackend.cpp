#include "gui/contacts/account/AccountBackend.h"

#include "gui/contacts/account/AccountBackendSignals.h"

#include <algorithm>
#include <utility>

#include "app/dispatch/MainThreadDispatcher.h"
#include "core/io/IDispatcher.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/account/requests/Sender.h"
#include "ipc/InterProcessBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klguibackend
{

std::shared_ptr<klguibackend::Account::ILoginKey> Account::CreateLoginKey(bool detached)
{
    return std::make_shared<Detail::LoginKey>(detached);
}

namespace Detail
{
namespace
{

using klhelper::ByteArrayTuple;
using LoginState = klguibackend::Account::LoginState;

const wchar_t* const kOnlineKey = L"Is_Logged_In";
const wchar_t* const kClientIdKey = L"ClientIdOfSession";

constexpr std::uint32_t kFeatureAccountUpgrade = 0x80000;
// The service's info value that the account signed in.
constexpr std::uint32_t kAccountSignedInInfo = 17;
// The session-ended command names the session by a prefix of its proof.
constexpr std::size_t kProofPrefixMinimum = 16;

// True when the shorter string has at least the minimum length and starts
// the longer one.
bool ProofsMatch(const ByteArrayTuple& a, const ByteArrayTuple& b)
{
    const std::size_t shorter = std::min<std::size_t>(a.Length(), b.Length());
    if (shorter < kProofPrefixMinimum)
    {
        return false;
    }
    return std::equal(a.Data(), a.Data() + shorter, b.Data());
}

}  // namespace

std::uint32_t Account::GetSessionNumber() const
{
    return m_sender ? m_sender->GetSessionNumber() : 0;
}

std::shared_ptr<Account> Account::Create(Parts parts)
{
    if (!parts.callbackDispatcher)
    {
        parts.callbackDispatcher = klgui::MainThreadDispatcher::GetInstance();
    }
    if (!parts.workDispatcher)
    {
        parts.workDispatcher = klgui::MainThreadDispatcher::GetInstance();
    }
    if (!parts.sender)
    {
        parts.sender = std::make_shared<Sender>(klinterprocessbase::InterProcessBase::GetEndpoint(),
                                                parts.workDispatcher);
    }
    if (!parts.makeCommandHandler)
    {
        parts.makeCommandHandler = [](const std::shared_ptr<klclientbase::IDispatcher>& dispatcher)
        { return AccountCommandHandler::Create(dispatcher); };
    }
    if (!parts.settings)
    {
        parts.settings = klshared::GetUserSettings();
    }
    if (!parts.upgradesAccounts)
    {
        const std::shared_ptr<klhelper::ISettings> settings = parts.settings;
        parts.upgradesAccounts = [settings]
        { return (klclientbase::GetSupportedFeatures(settings) & kFeatureAccountUpgrade) != 0; };
    }
    if (!parts.announceSignIn)
    {
        parts.announceSignIn = []
        {
            if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
            {
                klshared::SendInfoValue(*endpoint, kAccountSignedInInfo, 1);
            }
        };
    }
    std::shared_ptr<Account> account(new Account(std::move(parts)));
    account->SubscribeToSettings();
    return account;
}

Account::Account(Parts parts)
    : m_callbackDispatcher(std::move(parts.callbackDispatcher)),
      m_workDispatcher(std::move(parts.workDispatcher)),
      m_legacyBuddyList(std::move(parts.legacyBuddyList)),
      m_sender(std::move(parts.sender)),
      m_makeCommandHandler(std::move(parts.makeCommandHandler)),
      m_settings(std::move(parts.settings)),
      m_upgradesAccounts(std::move(parts.upgradesAccounts)),
      m_announceSignIn(std::move(parts.announceSignIn)),
      m_signals(std::make_unique<Signals>())
{
    m_loginState = IsClientOnline() ? LoginState::LoggedOut : LoginState::NoNetwork;
}

Account::~Account()
{
    m_signals->online.disconnect();
    m_signals->clientId.disconnect();
}

void Account::SubscribeToSettings()
{
    if (!m_settings)
    {
        klhelper::Log(L"Account: no settings, the client's online state is not followed",
                      klhelper::LogLevelWarning);
        return;
    }
    // The settings change on the thread that applies them; the account's
    // work runs on its dispatcher.
    const std::weak_ptr<Account> weak = shared_from_this();
    const std::shared_ptr<klclientbase::IDispatcher> dispatcher = m_workDispatcher;
    const auto changed = [weak, dispatcher]
    {
        dispatcher->Post(
            [weak]
            {
                if (const auto account = weak.lock())
                {
                    account->OnClientOnlineChanged();
                }
            });
    };
    m_signals->online = m_settings->ConnectBoolChanged(
        kOnlineKey, [changed](const std::wstring&, bool) { changed(); });
    m_signals->clientId = m_settings->ConnectIntChanged(
        kClientIdKey, [changed](const std::wstring&, int) { changed(); });
}

bool Account::IsClientOnline() const
{
    return m_settings && m_settings->GetBool(kOnlineKey) && m_settings->GetInt(kClientIdKey) != 0;
}

std::int32_t Account::GetClientId() const
{
    return m_settings ? m_settings->GetInt(kClientIdKey) : 0;
}

boost::signals2::connection Account::ConnectLoginStateChanged(std::function<void(LoginState)> slot)
{
    return m_signals->loginStateChanged.connect(std::move(slot));
}

boost::signals2::connection Account::ConnectVisibilityChanged(
    std::function<void(AccountVisibility)> slot)
{
    return m_signals->visibilityChanged.connect(std::move(slot));
}

std::int32_t Account::GetAccountId() const
{
    return IsLoggedIn() && m_sessionData ? m_sessionData->accountId : 0;
}

std::wstring Account::GetLoginName() const
{
    return IsLoggedIn() && m_sessionData ? m_sessionData->loginName : std::wstring();
}

bool Account::IsLoggingIn() const
{
    if (!m_loginKey)
    {
        return false;
    }
    switch (GetLoginState())
    {
        case LoginState::LoggingIn:
            return true;
        case LoginState::WaitingForNetwork:
            return m_loginKey->IsComplete();
        default:
            return false;
    }
}

bool Account::IsLoginKeyDetached() const
{
    return !m_loginKey || m_loginKey->IsDetached();
}

std::shared_ptr<AccountSessionData> Account::GetSessionData() const
{
    return IsLoggedIn() ? m_sessionData : nullptr;
}

void Account::Shutdown()
{
    m_signals->online.disconnect();
    m_signals->clientId.disconnect();
    m_signals->loginStateChanged.disconnect_all_slots();
    m_signals->visibilityChanged.disconnect_all_slots();
}

void Account::OnClientOnlineChanged()
{
    const bool online = IsClientOnline();
    switch (GetLoginState())
    {
        case LoginState::NoNetwork:
            if (online)
            {
                SetNewLoginState(LoginState::LoggedOut);
            }
            break;
        case LoginState::WaitingForNetwork:
            if (online)
            {
                if (m_loginKey && m_loginKey->IsComplete() && m_loginCallback)
                {
                    LoginInternal(m_loginKey);
                }
                else
                {
                    SetNewLoginState(LoginState::LoggedOut);
                }
            }
            break;
        case LoginState::LoggedOut:
            if (!online)
            {
                SetNewLoginState(LoginState::NoNetwork);
            }
            break;
        case LoginState::LoggingIn:
            SetNewLoginState(online ? LoginState::LoggedOut : LoginState::NoNetwork);
            break;
        case LoginState::LoggedIn:
            if (!online)
            {
                SetNewLoginState(LoginState::WaitingForNetwork);
            }
            break;
    }
}

void Account::SetNewLoginState(LoginState state)
{
    const LoginState current = GetLoginState();
    if (state == current)
    {
        return;
    }
    if (m_loginKey)
    {
        m_loginKey->SetLocked(state == LoginState::WaitingForNetwork ||
                              state == LoginState::LoggingIn || state == LoginState::LoggedIn);
    }
    if (current == LoginState::LoggedIn)
    {
        if (const auto list = m_legacyBuddyList.lock())
        {
            list->OnAccountLoggedOut();
        }
        m_commandHandler.reset();
        m_sessionData.reset();
        m_sender->SetSessionData(0, 0, ByteArrayTuple(), klencrypt::StoredDataKeyHandle());
        m_visibilityRequestPending = false;
    }
    m_loginState.exchange(state);
    const std::weak_ptr<Account> weak = shared_from_this();
    m_callbackDispatcher->Post(
        [weak, state]
        {
            if (const auto account = weak.lock())
            {
                klhelper::Log(klhelper::LogFormat(L"Account::SetNewLoginState: %1%") %
                                  static_cast<int>(state),
                              klhelper::LogLevelInfo);
                account->m_signals->loginStateChanged(state);
            }
        });
}

void Account::InitCommandHandler()
{
    if (GetLoginState() != LoginState::LoggingIn)
    {
        return;
    }
    m_commandHandler = m_makeCommandHandler ? m_makeCommandHandler(m_workDispatcher) : nullptr;
    if (!m_commandHandler)
    {
        klhelper::Log(L"Account::InitCommandHandler: initializing command handler failed",
                      klhelper::LogLevelError);
        return;
    }
    const std::weak_ptr<Account> weak = shared_from_this();
    m_commandHandler->SetType106Handler(
        [weak]
        {
            if (const auto account = weak.lock())
            {
                account->Relogin();
            }
        });
    m_commandHandler->SetType99Handler(
        [weak](const ByteArrayTuple& proof)
        {
            if (const auto account = weak.lock())
            {
                account->OnSessionEnded(proof);
            }
        });
}

void Account::OnSessionEnded(const ByteArrayTuple& proof)
{
    if (!m_sessionData || !ProofsMatch(proof, m_sessionData->sessionProof))
    {
        return;
    }
    klhelper::Log(L"Account: the server ended the account session", klhelper::LogLevelInfo);
    if (m_loginKey)
    {
        m_loginKey->ClearSecret();
        m_loginKey->SetLocked(false);
        m_loginKey.reset();
    }
    SetNewLoginState(IsClientOnline() ? LoginState::LoggedOut : LoginState::NoNetwork);
}

}  // namespace Detail
}  // namespace klguibackend

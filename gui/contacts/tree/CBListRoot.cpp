#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <algorithm>
#include <atomic>
#include <boost/signals2/connection.hpp>
#include <iterator>
#include <vector>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/account/AccountLoginCommands.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/ipc/IpcBuddyCommandHandler.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/widgets/CMeetingScheduler.h"
#include "ipc/InterProcessBase.h"
#include "platform/process/SharedSlot.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

klplatform::SharedSlot<CBListRoot>& RootSlot()
{
    static klplatform::SharedSlot<CBListRoot> slot;
    return slot;
}

constexpr std::uint8_t kChangeAccountRequestType = 16;

void WriteBuddyDisplayName(const std::wstring& name)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(klshared::UserSettingsKeys::BuddyDisplayName))
    {
        return;
    }
    settings->SetProperty(klshared::UserSettingsKeys::BuddyDisplayName,
                          klhelper::PropertyValue(name), true, klhelper::ChangedByLogic);
}

// Entries of `from` that `without` lacks; both ascending, as the server
// keeps the block list.
std::vector<std::wstring> SortedBlockListDifference(const std::vector<std::wstring>& from,
                                                    const std::vector<std::wstring>& without)
{
    std::vector<std::wstring> difference;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::back_inserter(difference));
    return difference;
}

}  // namespace

// The signal connection of an account change waiting for its answer.
struct CBListRoot::PendingResponse
{
    boost::signals2::scoped_connection connection;
};

CBListRoot::CBListRoot() : CBListItem(0, true) {}

CBListRoot::~CBListRoot() = default;

std::shared_ptr<CBListRoot> CBListRoot::Create(
    std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint)
{
    auto root = std::make_shared<CBListRoot>();
    root->CreateIpcCommandHandler(std::move(endpoint));
    return root;
}

void CBListRoot::CreateIpcCommandHandler(
    std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint)
{
    if (!endpoint)
    {
        endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    }
    if (!endpoint)
    {
        return;
    }
    auto self = std::static_pointer_cast<CBListRoot>(shared_from_this());
    auto handler = IpcBuddyCommandHandler::Create(self, endpoint);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commandHandler = std::move(handler);
}

bool CBListRoot::HasCommandHandler() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandHandler != nullptr;
}

std::shared_ptr<CBListRoot> CBListRoot::GetInstance()
{
    return RootSlot().Get();
}

void CBListRoot::SetInstance(std::shared_ptr<CBListRoot> root)
{
    RootSlot().Set(std::move(root));
}

void CBListRoot::SetChangeAccountSender(ChangeAccountSender sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changeAccountSender = std::move(sender);
}

void CBListRoot::SetExpandedGroupsSender(ExpandedGroupsSender sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_expandedGroupsSender = std::move(sender);
}

void CBListRoot::SetHadConnectionSender(HadConnectionSender sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hadConnectionSender = std::move(sender);
}

void CBListRoot::SetLoginResponseHandler(LoginResponseHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginResponseHandler = std::move(handler);
}

// --- The account

klbuddytypes::tAccountProperties CBListRoot::GetAccountProperties() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountProperties;
}

std::uint32_t CBListRoot::GetAccountID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountProperties.accountID;
}

std::uint32_t CBListRoot::GetCompanyID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountProperties.companyID;
}

std::string CBListRoot::GetPictureBaseURL() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountProperties.pictureBaseURL;
}

bool CBListRoot::HasCompanyRight(std::uint32_t mask) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountProperties.companyID == 0 || (m_accountProperties.companyRights & mask) == mask;
}

void CBListRoot::StoreAccountProperties(const klbuddytypes::tAccountProperties& properties)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& stored = m_accountProperties;
    stored.accountID = properties.accountID;
    stored.sessionID = properties.sessionID;
    stored.displayName = properties.displayName;
    stored.eMail = properties.eMail;
    stored.options = properties.options;
    if (&stored.blackList != &properties.blackList)
    {
        stored.blackList = properties.blackList;
    }
    stored.signInText = properties.signInText;
    stored.loginName = properties.loginName;
    stored.companyID = properties.companyID;
    stored.encryptionMode = properties.encryptionMode;
    stored.companyRights = properties.companyRights;
    stored.text83 = properties.text83;
    stored.loginProof = properties.loginProof;
    stored.value209 = properties.value209;
    stored.value210 = properties.value210;
    stored.time211 = properties.time211;
    stored.pictureBaseURL = properties.pictureBaseURL;
}

std::uint32_t CBListRoot::SetAccountProperties(const klbuddytypes::tAccountProperties& properties,
                                               bool notify)
{
    if (!notify)
    {
        StoreAccountProperties(properties);
        WriteBuddyDisplayName(properties.displayName.empty() ? properties.loginName
                                                             : properties.displayName);
        return 0;
    }

    const klbuddytypes::tAccountProperties stored = GetAccountProperties();
    AccountChange change;
    if (properties.displayName != stored.displayName)
    {
        change.displayName = properties.displayName;
    }
    if (properties.eMail != stored.eMail)
    {
        change.eMail = properties.eMail;
    }
    if (properties.options && properties.options->IsChanged())
    {
        change.options = properties.options;
    }
    if (properties.blackList != stored.blackList)
    {
        change.addedBlocked = SortedBlockListDifference(properties.blackList, stored.blackList);
        change.removedBlocked = SortedBlockListDifference(stored.blackList, properties.blackList);
    }
    if (properties.pictureBaseURL != stored.pictureBaseURL)
    {
        change.pictureBaseURL = properties.pictureBaseURL;
    }
    const bool blockListChanged = !change.addedBlocked.empty() || !change.removedBlocked.empty();
    if (!change.displayName && !change.eMail && !change.options && !blockListChanged &&
        !change.pictureBaseURL)
    {
        return 0;
    }

    ChangeAccountSender sender;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sender = m_changeAccountSender;
    }
    if (!sender)
    {
        klhelper::Log(L"BListRoot.SetAccountProperties: no sender of account changes, nothing sent",
                      klhelper::LogLevelWarning);
        return 0;
    }

    DisconnectPendingResponse();
    const std::weak_ptr<CBListRoot> weakSelf =
        std::static_pointer_cast<CBListRoot>(shared_from_this());
    auto pending = std::make_unique<PendingResponse>();
    pending->connection = CBuddyClientReceive::ConnectBuddyCommandReceived(
        [weakSelf, properties](CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload)
        {
            if (const auto self = weakSelf.lock())
            {
                self->OnAccountPropertiesResponse(event, payload, properties);
            }
        });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingResponse = std::move(pending);
    }
    return sender(change);
}

void CBListRoot::DisconnectPendingResponse()
{
    std::unique_ptr<PendingResponse> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending = std::move(m_pendingResponse);
    }
    // The scoped connection disconnects as `pending` goes, outside the lock.
}

void CBListRoot::OnAccountPropertiesResponse(int event, const BuddyEventPayload& payload,
                                             const klbuddytypes::tAccountProperties& properties)
{
    if (event != CBuddyClientReceive::BC_ACCOUNT_RESPONSE || payload.Empty())
    {
        return;
    }
    const auto& response = payload.As<klbuddytypes::BuddyResponse>();
    if (response.requestType != kChangeAccountRequestType)
    {
        return;
    }
    // `properties` lives in the slot that the disconnection lets go.
    const klbuddytypes::tAccountProperties accepted = properties;
    DisconnectPendingResponse();
    if (response.errorCode != 0)
    {
        return;
    }
    StoreAccountProperties(accepted);
    WriteBuddyDisplayName(accepted.displayName);
}

std::shared_ptr<klguibackend::Detail::Account> CBListRoot::GetLegacyAccount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_legacyAccount.lock();
}

// The two references are replaced while readers on other threads copy them.
std::shared_ptr<klencrypt::BuddyDataEncryption> CBListRoot::GetEncryption() const
{
    return std::atomic_load(&m_encryption);
}

ScheduledMeetingAccount CBListRoot::GetScheduledMeetingAccount() const
{
    ScheduledMeetingAccount account;
    // Bit 0 of the account's flags: its data is kept with its key chain.
    account.dataEncryptionV2 = (GetAccountProperties().encryptionMode & 1) != 0;
    account.keyStore = GetEncryption();
    std::lock_guard<std::mutex> lock(m_mutex);
    account.legacyKey = m_legacyMeetingKey;
    return account;
}

void CBListRoot::SetEncryption(std::shared_ptr<klencrypt::BuddyDataEncryption> encryption)
{
    std::atomic_store(&m_encryption, std::move(encryption));
}

std::shared_ptr<UpgradeAccount> CBListRoot::GetUpgrade() const
{
    return std::atomic_load(&m_upgrade);
}

void CBListRoot::SetUpgrade(std::shared_ptr<UpgradeAccount> upgrade)
{
    std::atomic_store(&m_upgrade, std::move(upgrade));
}

bool CBListRoot::IsUpgrading() const
{
    return GetUpgrade() != nullptr;
}

// --- Sign-in and sign-out

void CBListRoot::OnAccountLoggedIn(
    const std::shared_ptr<klhelper::BCommand>& answer,
    const std::shared_ptr<klguibackend::Detail::Account>& account,
    const std::shared_ptr<klguibackend::Detail::AccountSessionData>& session,
    const std::wstring& password)
{
    if (!account || !session)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_legacyAccount = account;
        m_legacyMeetingKey.reset();
        if (!password.empty())
        {
            m_legacyMeetingKey = DeriveLegacyPasswordKey(password);
        }
    }
    // The password is not kept here: the account holds it.
    klbuddytypes::tAccountProperties properties = GetAccountProperties();
    properties.accountID = static_cast<std::uint32_t>(session->accountId);
    properties.sessionID = session->sessionNumber;
    properties.loginProof = session->sessionProof;
    properties.loginName = session->loginName;
    if (answer)
    {
        namespace field = klguibackend::accountlogin;
        properties.displayName = answer->GetParamString(field::kParamDisplayName).second;
        properties.pictureBaseURL = answer->GetParamStringA(field::kParamPictureBaseUrl).second;
    }
    if (properties.displayName.empty())
    {
        properties.displayName = properties.loginName;
    }
    SetAccountProperties(properties);
    SetEncryption(session->encryption);
    klhelper::Log(klhelper::LogFormat(L"BListRoot: account %1% signed in") % properties.accountID,
                  klhelper::LogLevelInfo);

    LoginResponseHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_loginResponseHandler;
    }
    if (handler && answer)
    {
        handler(answer, password);
    }
    // The meeting list the server sends next carries the meeting key for
    // this account's key chain.
    if (const auto scheduler = CMeetingScheduler::Peek())
    {
        scheduler->SetAccountData(session->encryption);
    }
    MarkConnectedComputers();
    SetBuddyListLoggedIn(true);
}

void CBListRoot::OnBeforeLogout()
{
    UpdateExpandedGroups();
}

void CBListRoot::UpdateExpandedGroups()
{
    ExpandedGroupsSender sender;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sender = m_expandedGroupsSender;
    }
    if (!sender)
    {
        klhelper::Log(L"BListRoot.UpdateExpandedGroups: no sender of expand states, nothing sent",
                      klhelper::LogLevelWarning);
        return;
    }
    std::vector<std::uint32_t> expanded;
    std::vector<std::uint32_t> collapsed;
    GetExpandStateChanges(expanded, collapsed);
    sender(expanded, collapsed);
}

void CBListRoot::OnAccountLoggedOut()
{
    SetEncryption(nullptr);
    SetUpgrade(nullptr);
    // A change still waiting for its answer belongs to the account that
    // signed out: its answer must not reach the next one.
    DisconnectPendingResponse();
    Clear();
    CBuddyClientReceive::ResetPendingRequests();
    SetAccountProperties(klbuddytypes::tAccountProperties(), false);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_legacyAccount.reset();
        m_legacyMeetingKey.reset();
    }
    if (const auto scheduler = CMeetingScheduler::Peek())
    {
        scheduler->Reset();
    }
    SetBuddyListLoggedIn(false);
}

}  // namespace klgui

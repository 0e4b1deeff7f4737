#include "gui/cloudstorage/AccountStorageProviderConnector.h"

#include "core/wire/BCommand.h"
#include "crypto/account/LoginToken.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "session/securenetwork/SecureNetwork.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

constexpr const char* kServiceName = "AccountStorageProvider";
constexpr std::uint32_t kPlainRequest = 1;
constexpr std::uint32_t kVersionedRequest = 2;

// Request parameters.
constexpr std::uint8_t kSignature = 1;
constexpr std::uint8_t kToken = 2;
constexpr std::uint8_t kRequestVersion = 3;
constexpr std::uint8_t kStorageId = 4;
constexpr std::uint8_t kKey = 5;
constexpr std::uint8_t kValue = 6;
constexpr std::uint8_t kExpectedVersion = 7;

constexpr const wchar_t* kResultNames[] = {
    L"NoError",
    L"AckNotHandled",
    L"CommandParsingFailed",
    L"DatabaseError",
    L"AccountAuthorizationError",
    L"KeyTooLarge",
    L"ValueTooLarge",
    L"NoValueFound",
    L"VersionMismatch",
};

std::uint32_t ClientIdOfSession()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(L"ClientIdOfSession"))
    {
        return 0;
    }
    // An integer setting: read as a 64-bit one it answers 0.
    return static_cast<std::uint32_t>(settings->GetInt(L"ClientIdOfSession"));
}

}  // namespace

AccountStorageProviderConnector::AccountStorageProviderConnector(
    std::shared_ptr<klguibackend::Account::IAccount> account, NetworkSource network)
    : m_account(std::move(account)), m_network(std::move(network))
{
}

AccountStorageProviderConnector::~AccountStorageProviderConnector() = default;

void AccountStorageProviderConnector::Init()
{
    if (!m_account)
    {
        return;
    }
    std::weak_ptr<AccountStorageProviderConnector> weak = weak_from_this();
    m_loginStateConnection = m_account->ConnectLoginStateChanged(
        [weak](int state)
        {
            if (const auto self = weak.lock())
            {
                self->OnLoginState(state);
            }
        });
    if (m_account->IsLoggedIn())
    {
        CreateLoginToken();
    }
}

void AccountStorageProviderConnector::OnLoginState(int state)
{
    if (state == klguibackend::Account::kLoginStateLoggedIn)
    {
        CreateLoginToken();
    }
    else
    {
        std::lock_guard<std::mutex> lock(m_tokenMutex);
        m_loginToken.reset();
    }
}

std::shared_ptr<const klencrypt::LoginToken> AccountStorageProviderConnector::ValidToken() const
{
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_loginToken && m_loginToken->IsValid() ? m_loginToken : nullptr;
}

void AccountStorageProviderConnector::CreateLoginToken()
{
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    if (m_loginToken && m_loginToken->IsValid())
    {
        return;
    }
    const std::shared_ptr<CBListRoot> root = CBListRoot::GetInstance();
    if (!root || !IsBuddyListLoggedIn())
    {
        return;
    }
    const klbuddytypes::tAccountProperties properties = root->GetAccountProperties();
    // The token's values: the account's ID and contact-list session, this
    // session's client ID, signed with the session's authentication blob.
    m_loginToken = std::make_shared<const klencrypt::LoginToken>(
        properties.accountID, ClientIdOfSession(), properties.sessionID, kServiceName,
        klhelper::ByteArray(properties.loginProof, false));
}

bool AccountStorageProviderConnector::EnsureLoginToken()
{
    CreateLoginToken();
    return ValidToken() != nullptr;
}

bool AccountStorageProviderConnector::IsAccountStorageUsable()
{
    return CBListRoot::GetInstance() && IsBuddyListLoggedIn();
}

bool AccountStorageProviderConnector::StoreValue(const AccountStorageId& storageId,
                                                 const std::wstring& key,
                                                 const klhelper::ByteArrayTuple& value,
                                                 Completion completion)
{
    return SendRequest(AccountStorageCommand::kStoreRequest, kPlainRequest, storageId, key, &value,
                       nullptr, std::move(completion));
}

bool AccountStorageProviderConnector::StoreVersionedValue(
    const AccountStorageId& storageId, const std::wstring& key,
    const klhelper::ByteArrayTuple& value, const AccountStorageVersion& expectedVersion,
    Completion completion)
{
    return SendRequest(AccountStorageCommand::kStoreRequest, kVersionedRequest, storageId, key,
                       &value, &expectedVersion, std::move(completion));
}

bool AccountStorageProviderConnector::LoadValue(const AccountStorageId& storageId,
                                                const std::wstring& key, Completion completion)
{
    return SendRequest(AccountStorageCommand::kLoadRequest, kPlainRequest, storageId, key, nullptr,
                       nullptr, std::move(completion));
}

bool AccountStorageProviderConnector::LoadVersionedValue(const AccountStorageId& storageId,
                                                         const std::wstring& key,
                                                         Completion completion)
{
    return SendRequest(AccountStorageCommand::kLoadRequest, kVersionedRequest, storageId, key,
                       nullptr, nullptr, std::move(completion));
}

bool AccountStorageProviderConnector::SendRequest(std::uint8_t type, std::uint32_t requestVersion,
                                                  const AccountStorageId& storageId,
                                                  const std::wstring& key,
                                                  const klhelper::ByteArrayTuple* value,
                                                  const AccountStorageVersion* expected,
                                                  Completion completion)
{
    CreateLoginToken();
    const std::shared_ptr<const klencrypt::LoginToken> token = ValidToken();
    if (!token)
    {
        return false;
    }
    const std::shared_ptr<klencrypt::ISecureNetwork> network =
        m_network ? m_network() : klshared::SecureNetwork::GetInstance();
    if (!network)
    {
        return false;
    }
    klhelper::BCommand request(type, AccountStorageCommand::kCommandClass, nullptr);
    request.AddParam(kSignature, token->GetSignature().AsTuple());
    request.AddParam(kToken, token->GetSerializedToken().AsTuple());
    request.AddParamUInt(kRequestVersion, requestVersion);
    request.AddParam(kStorageId, storageId.data(), static_cast<std::int32_t>(storageId.size()));
    request.AddParam(kKey, key);
    if (value)
    {
        request.AddParam(kValue, *value);
    }
    if (expected)
    {
        request.AddParam(kExpectedVersion, expected->data(),
                         static_cast<std::int32_t>(expected->size()));
    }
    network->SendSecureCommand(AccountStorageCommand::kDestination, request, std::move(completion));
    return true;
}

std::wstring AccountStorageProviderConnector::AccountStorageResultToString(std::uint32_t result)
{
    constexpr std::uint32_t count = sizeof(kResultNames) / sizeof(kResultNames[0]);
    return result < count ? kResultNames[result] : std::wstring();
}

}  // namespace klgui

#include "gui/cloudstorage/CloudStorageAccessManagerImpl.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{

constexpr const char* kStorageIdText = "b105e379-01c2-427f-9978-1851c92313bb";
constexpr const wchar_t* kKeyRecord = L"CloudStorageKey";
constexpr const wchar_t* kListRecord = L"ConnectedStorages";
// Key export and import under the account's data key.
constexpr int kKeyWrapMode = 1;
// Encryption of the authentications list.
constexpr int kListMode = 4;
// The expected version of a record that must not exist yet.
constexpr AccountStorageVersion kNoRecord = {};

AccountStorageId ParseStorageId()
{
    const boost::uuids::uuid uuid = boost::uuids::string_generator()(kStorageIdText);
    AccountStorageId id{};
    std::copy(uuid.begin(), uuid.end(), id.begin());
    return id;
}

bool IsAnswer(const klhelper::BCommand& answer, std::uint8_t type)
{
    return answer.GetCommandType() == type &&
           answer.GetParamUChar(klhelper::BCommand::kParamCommandClass).second ==
               AccountStorageCommand::kCommandClass;
}

std::uint32_t ResultOf(const klhelper::BCommand& answer)
{
    return answer.GetParamUInt(AccountStorageCommand::kResult).second;
}

std::wstring ResultName(std::uint32_t result)
{
    return AccountStorageProviderConnector::AccountStorageResultToString(result);
}

constexpr std::uint32_t Code(AccountStorageResult result)
{
    return static_cast<std::uint32_t>(result);
}

// The key that wraps the cloud-storage key: the wrapping key of the
// account's contact-list key chain (the chain's data key itself is a data
// key, which the key store never lets wrap another key). Empty without a
// contact-list root or its encryption.
klencrypt::StoredDataKeyHandle AccountWrappingKey()
{
    const std::shared_ptr<CBListRoot> root = CBListRoot::GetInstance();
    const auto encryption = root ? root->GetEncryption() : nullptr;
    return encryption ? encryption->GetAccountKeyHandle() : klencrypt::StoredDataKeyHandle();
}

void LogError(const std::wstring& text)
{
    klhelper::Log(text, klhelper::LogLevelError);
}

void LogError(const klhelper::LogFormat& format)
{
    klhelper::Log(format, klhelper::LogLevelError);
}

void LogEncryptionError(const std::exception& error)
{
    LogError(L"Encryption error: " + klhelper::Utf8ToWString(error.what()));
}

}  // namespace

CloudStorageAccessManagerImpl::CloudStorageAccessManagerImpl(
    std::shared_ptr<klguibackend::Account::IAccount> account,
    AccountStorageProviderConnector::NetworkSource network)
    : m_account(std::move(account)),
      m_connector(std::make_shared<AccountStorageProviderConnector>(m_account, std::move(network))),
      m_storageId(ParseStorageId())
{
}

CloudStorageAccessManagerImpl::~CloudStorageAccessManagerImpl() = default;

template <typename Handler>
CloudStorageAccessManagerImpl::Answer CloudStorageAccessManagerImpl::Bind(Handler handler)
{
    std::weak_ptr<CloudStorageAccessManagerImpl> weak = weak_from_this();
    return [weak, handler = std::move(handler)](const boost::system::error_code& error,
                                                const klhelper::BCommand& answer)
    {
        if (const auto self = weak.lock())
        {
            handler(*self, error, answer);
        }
    };
}

void CloudStorageAccessManagerImpl::Init()
{
    if (m_account)
    {
        std::weak_ptr<CloudStorageAccessManagerImpl> weak = weak_from_this();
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
            InitCloudStorageKey(nullptr);
        }
    }
    m_connector->Init();
}

void CloudStorageAccessManagerImpl::OnLoginState(int state)
{
    if (state == klguibackend::Account::kLoginStateLoggedIn)
    {
        InitCloudStorageKey(nullptr);
    }
    else
    {
        SetKey(klencrypt::StoredDataKeyHandle());
    }
}

bool CloudStorageAccessManagerImpl::IsAvailable()
{
    return m_account && m_account->IsLoggedIn();
}

void CloudStorageAccessManagerImpl::RequestCloudStorageAuthentications(const TextCallback& callback)
{
    ReadAuthentications(
        [callback](const std::wstring& text, bool)
        {
            if (callback)
            {
                callback(text);
            }
        });
}

void CloudStorageAccessManagerImpl::SaveCloudStorageAuthentication(
    const Authentication& authentication, const TextCallback& callback)
{
    std::weak_ptr<CloudStorageAccessManagerImpl> weak = weak_from_this();
    ReadAuthentications(
        [weak, authentication, callback](const std::wstring& text, bool readOk)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            // Storing after a failed read would replace every stored provider
            // with this one alone.
            if (!readOk)
            {
                LogError(
                    L"CloudStorageAccessManager: Stored CloudStorage Providers could not be read. "
                    L"Nothing is stored.");
                return;
            }
            Authentications list;
            ParseAuthentications(text, list);
            MergeAuthentication(list, authentication);
            self->RequestSaveCloudStorageAuthentications(SerializeAuthentications(list), callback);
        });
}

void CloudStorageAccessManagerImpl::ReadAuthentications(const ReadCallback& callback)
{
    if (HasKey())
    {
        RequestCloudStorageAuthenticationsInternal(callback);
        return;
    }
    std::weak_ptr<CloudStorageAccessManagerImpl> weak = weak_from_this();
    InitCloudStorageKey(
        [weak, callback]
        {
            if (const auto self = weak.lock())
            {
                self->RequestCloudStorageAuthenticationsInternal(callback);
            }
        });
}

void CloudStorageAccessManagerImpl::RequestCloudStorageAuthenticationsInternal(
    const ReadCallback& callback)
{
    if (!AccountStorageProviderConnector::IsAccountStorageUsable())
    {
        return;
    }
    m_connector->LoadValue(
        m_storageId, kListRecord,
        Bind([callback](CloudStorageAccessManagerImpl& self, const boost::system::error_code& error,
                        const klhelper::BCommand& answer)
             { self.OnCloudStorageProvidersLoaded(error, answer, callback); }));
}

void CloudStorageAccessManagerImpl::OnCloudStorageProvidersLoaded(
    const boost::system::error_code& error, const klhelper::BCommand& answer,
    const ReadCallback& callback)
{
    std::wstring text;
    bool readOk = false;
    if (error)
    {
        LogError((klhelper::LogFormat(L"CloudStorageAccessManager: Error on load CloudStorage "
                                      L"Providers. SystemErrorCode: %1%") %
                  error.value()));
    }
    else if (!IsAnswer(answer, AccountStorageCommand::kLoadAnswer))
    {
        LogError(
            L"CloudStorageAccessManager: Error on load CloudStorage Providers. Not a "
            L"AccountStorageCommand.");
    }
    else if (ResultOf(answer) == Code(AccountStorageResult::NoValueFound))
    {
        klhelper::Log(L"CloudStorageAccessManager: No CloudStorage Connections exist.",
                      klhelper::LogLevelInfo);
        readOk = true;
    }
    else if (ResultOf(answer) != Code(AccountStorageResult::NoError))
    {
        LogError((klhelper::LogFormat(L"CloudStorageAccessManager: Error from "
                                      L"AccountStorageProvider at load data. Reason: %1%") %
                  ResultName(ResultOf(answer))));
    }
    else
    {
        std::wstring decrypted;
        bool decryptedOk = false;
        try
        {
            decrypted =
                GetKey().DecryptString(answer.GetParam(AccountStorageCommand::kValue), kListMode);
            decryptedOk = true;
        }
        catch (const std::exception& failure)
        {
            LogEncryptionError(failure);
        }
        Authentications list;
        if (!ParseAuthentications(decrypted, list))
        {
            LogError(L"CloudStorageAccessManagerImpl: Error on Parse from Json.");
        }
        else
        {
            readOk = decryptedOk;
        }
        text = SerializeAuthentications(list);
    }
    if (callback)
    {
        callback(text, readOk);
    }
}

void CloudStorageAccessManagerImpl::MergeAuthentication(Authentications& list,
                                                        const Authentication& authentication)
{
    const auto existing = std::find_if(list.begin(), list.end(),
                                       [&authentication](const Authentication& entry)
                                       { return entry.provider == authentication.provider; });
    if (existing == list.end())
    {
        list.push_back(authentication);
        klhelper::Log(klhelper::LogFormat(L"CloudStorageAccessManager: New CloudStorage Provider "
                                          L"added to Account. Provider: %1%") %
                          authentication.provider,
                      klhelper::LogLevelInfo);
        return;
    }
    existing->accessToken = authentication.accessToken;
    if (!authentication.refreshToken.empty())
    {
        existing->refreshToken = authentication.refreshToken;
    }
    klhelper::Log(klhelper::LogFormat(L"CloudStorageAccessManager: Existing CloudStorage Provider "
                                      L"would update. Provider: %1%") %
                      authentication.provider,
                  klhelper::LogLevelInfo);
}

void CloudStorageAccessManagerImpl::RequestSaveCloudStorageAuthentications(
    const std::wstring& json, const TextCallback& callback)
{
    if (!AccountStorageProviderConnector::IsAccountStorageUsable())
    {
        return;
    }
    if (HasKey())
    {
        StoreAuthentications(json, callback);
        return;
    }
    // A key created a moment ago is not loaded yet: load it before storing,
    // so that the first save of an account is kept.
    std::weak_ptr<CloudStorageAccessManagerImpl> weak = weak_from_this();
    InitCloudStorageKey(
        [weak, json, callback]
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            if (!self->HasKey())
            {
                LogError(
                    L"CloudStorageAccessManager: No CloudStorage Key. CloudStorage Providers are "
                    L"not "
                    L"stored.");
                return;
            }
            self->StoreAuthentications(json, callback);
        });
}

void CloudStorageAccessManagerImpl::StoreAuthentications(const std::wstring& json,
                                                         const TextCallback& callback)
{
    klhelper::ByteArrayTuple encrypted;
    try
    {
        encrypted = GetKey().EncryptString(json, kListMode);
    }
    catch (const std::exception& failure)
    {
        LogEncryptionError(failure);
        return;
    }
    m_connector->StoreValue(
        m_storageId, kListRecord, encrypted,
        Bind([json, callback](CloudStorageAccessManagerImpl& self,
                              const boost::system::error_code& error,
                              const klhelper::BCommand& answer)
             { self.OnCloudStorageAuthenticationsStored(error, answer, json, callback); }));
}

void CloudStorageAccessManagerImpl::OnCloudStorageAuthenticationsStored(
    const boost::system::error_code& error, const klhelper::BCommand& answer,
    const std::wstring& json, const TextCallback& callback)
{
    if (error)
    {
        LogError((klhelper::LogFormat(L"CloudStorageAccessManager: Error on store CloudStorage "
                                      L"Providers. ErrorCode: %1%") %
                  error.value()));
    }
    else if (!IsAnswer(answer, AccountStorageCommand::kStoreAnswer))
    {
        LogError(
            L"CloudStorageAccessManager: Error on store CloudStorage Providers. Not a "
            L"AccountStorageCommand.");
    }
    else if (ResultOf(answer) == Code(AccountStorageResult::NoError))
    {
        klhelper::Log(L"CloudStorageAccessManager: Stored CloudStorage Providers updated/added.",
                      klhelper::LogLevelInfo);
        if (callback)
        {
            callback(json);
        }
    }
    else
    {
        LogError((klhelper::LogFormat(L"CloudStorageAccessManager: Error from "
                                      L"AccountStorageProvider at store data. Reason: %1%") %
                  ResultName(ResultOf(answer))));
    }
}

void CloudStorageAccessManagerImpl::InitCloudStorageKey(const Completion& completion)
{
    if (!AccountStorageProviderConnector::IsAccountStorageUsable())
    {
        return;
    }
    LoadCloudStorageKey(true, completion);
}

void CloudStorageAccessManagerImpl::LoadCloudStorageKey(bool create, const Completion& completion)
{
    m_connector->LoadVersionedValue(
        m_storageId, kKeyRecord,
        Bind([create, completion](CloudStorageAccessManagerImpl& self,
                                  const boost::system::error_code& error,
                                  const klhelper::BCommand& answer)
             { self.OnCloudStorageKeyLoaded(error, answer, create, completion); }));
}

void CloudStorageAccessManagerImpl::OnCloudStorageKeyLoaded(const boost::system::error_code& error,
                                                            const klhelper::BCommand& answer,
                                                            bool create,
                                                            const Completion& completion)
{
    if (error)
    {
        LogError(
            (klhelper::LogFormat(
                 L"CloudStorageAccessManager: Error on load CloudStorage Key. ErrorCode: %1%") %
             error.value()));
        if (completion)
        {
            completion();
        }
        return;
    }
    if (!IsAnswer(answer, AccountStorageCommand::kLoadAnswer))
    {
        LogError(
            L"CloudStorageAccessManager: Error on load CloudStorage Key. Not a "
            L"AccountStorageCommand.");
        return;
    }
    const std::uint32_t result = ResultOf(answer);
    if (result == Code(AccountStorageResult::NoValueFound))
    {
        if (create)
        {
            CreateCloudStorageKey(completion);
        }
        return;
    }
    if (result != Code(AccountStorageResult::NoError))
    {
        LogError((klhelper::LogFormat(L"CloudStorageAccessManager: Error from "
                                      L"AccountStorageProvider at load data. Reason: %1%") %
                  ResultName(result)));
        return;
    }
    klencrypt::StoredDataKeyHandle key;
    try
    {
        key = klencrypt::StoredDataKeyHandle(
            AccountWrappingKey(), answer.GetParam(AccountStorageCommand::kValue), kKeyWrapMode);
    }
    catch (const std::exception&)
    {
        key = klencrypt::StoredDataKeyHandle();
    }
    if (!key.HasKey())
    {
        LogError(L"CloudStorageAccessManager: Invalid cloud storage key was loaded.");
        return;
    }
    SetKey(std::move(key));
    klhelper::Log(L"CloudStorageAccessManager: CloudStorage Key loaded.", klhelper::LogLevelInfo);
    if (completion)
    {
        completion();
    }
}

void CloudStorageAccessManagerImpl::CreateCloudStorageKey(const Completion& completion)
{
    if (!AccountStorageProviderConnector::IsAccountStorageUsable())
    {
        return;
    }
    klhelper::ByteArrayTuple wrapped;
    try
    {
        const klencrypt::StoredDataKeyHandle key(false, false);
        wrapped = key.ExportKey(AccountWrappingKey(), kKeyWrapMode);
    }
    catch (const std::exception& failure)
    {
        LogEncryptionError(failure);
        return;
    }
    // Stored only when no record exists: two computers may create a key at
    // the same time, and the second then loads the first one's.
    m_connector->StoreVersionedValue(
        m_storageId, kKeyRecord, wrapped, kNoRecord,
        Bind([completion](CloudStorageAccessManagerImpl& self,
                          const boost::system::error_code& error, const klhelper::BCommand& answer)
             { self.OnCloudStorageKeyCreate(error, answer, completion); }));
}

void CloudStorageAccessManagerImpl::OnCloudStorageKeyCreate(const boost::system::error_code& error,
                                                            const klhelper::BCommand& answer,
                                                            const Completion& completion)
{
    if (error)
    {
        LogError(
            (klhelper::LogFormat(
                 L"CloudStorageAccessManager: Error on store CloudStorage Key. ErrorCode: %1%") %
             error.value()));
        return;
    }
    if (!IsAnswer(answer, AccountStorageCommand::kStoreAnswer))
    {
        LogError(
            L"CloudStorageAccessManager: Error on store CloudStorage Key. Not a "
            L"AccountStorageCommand.");
        return;
    }
    const std::uint32_t result = ResultOf(answer);
    if (result == Code(AccountStorageResult::VersionMismatch))
    {
        LogError(
            L"CloudStorageAccessManager: A CloudStorage Key already exists. Load the existing "
            L"key.");
        if (AccountStorageProviderConnector::IsAccountStorageUsable())
        {
            LoadCloudStorageKey(false, completion);
        }
        else
        {
            LogError(
                L"CloudStorageAccessManager: Error on load the existing key. Can not use "
                L"AccountStorageProvider.");
        }
        return;
    }
    if (result != Code(AccountStorageResult::NoError))
    {
        LogError((klhelper::LogFormat(L"CloudStorageAccessManager: Error from "
                                      L"AccountStorageProvider at store key. Reason: %1%") %
                  ResultName(result)));
        return;
    }
    klhelper::Log(L"CloudStorageAccessManager: Stored new CloudStorage Key.",
                  klhelper::LogLevelInfo);
    if (completion)
    {
        completion();
    }
}

klencrypt::StoredDataKeyHandle CloudStorageAccessManagerImpl::GetKey() const
{
    std::lock_guard<std::mutex> lock(m_keyMutex);
    return m_cloudStorageKey;
}

void CloudStorageAccessManagerImpl::SetKey(klencrypt::StoredDataKeyHandle key)
{
    std::lock_guard<std::mutex> lock(m_keyMutex);
    m_cloudStorageKey = std::move(key);
}

bool CloudStorageAccessManagerImpl::HasKey() const
{
    return GetKey().HasKey();
}

}  // namespace CloudStorage
}  // namespace klgui

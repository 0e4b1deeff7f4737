#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/signals2/connection.hpp>

#include "crypto/storeddata/StoredDataKeyHandle.h"
#include "datatransfer/cloudstorage/ICloudStorageAccessManager.h"
#include "gui/cloudstorage/AccountStorageProviderConnector.h"
#include "gui/cloudstorage/CloudStorageAuthenticationsJson.h"

namespace klgui
{
namespace CloudStorage
{

// Keeps the signed-in account's cloud-storage authentications in the account
// storage: the list as JSON under "ConnectedStorages", encrypted with a key of
// its own, the cloud-storage key, which is stored under "CloudStorageKey"
// wrapped with the account's data key. Whichever computer stores the key
// first wins; the others load it.
//
// Threads: the public operations run on the main thread; the account
// storage's answers, and so every callback, run on the thread that delivers
// the secure network's answers. Answers hold the manager weakly and are
// dropped once it is gone. A request that cannot start (account storage not
// usable) never calls its callback.
class CloudStorageAccessManagerImpl
    : public kldatatransceiver::CloudStorage::ICloudStorageAccessManager,
      public std::enable_shared_from_this<CloudStorageAccessManagerImpl>
{
public:
    using Authentication = kldatatransceiver::CloudStorage::CloudStorageAuthentication;

    // `account` may be empty (no account exists); `network` as for the
    // connector.
    explicit CloudStorageAccessManagerImpl(
        std::shared_ptr<klguibackend::Account::IAccount> account,
        AccountStorageProviderConnector::NetworkSource network = {});
    ~CloudStorageAccessManagerImpl() override;

    // Once, on a manager owned by a shared pointer.
    void Init() override;
    bool IsAvailable() override;
    void RequestCloudStorageAuthentications(const TextCallback& callback) override;
    void SaveCloudStorageAuthentication(const Authentication& authentication,
                                        const TextCallback& callback) override;

    // The first entry of the provider takes the new tokens (an empty refresh
    // token keeps the old one); a new provider is appended.
    static void MergeAuthentication(Authentications& list, const Authentication& authentication);

private:
    using Completion = std::function<void()>;
    // The normalised text and whether the read succeeded or found nothing
    // (so that a save may replace the stored list).
    using ReadCallback = std::function<void(const std::wstring&, bool)>;
    using Answer = AccountStorageProviderConnector::Completion;

    void ReadAuthentications(const ReadCallback& callback);
    void RequestCloudStorageAuthenticationsInternal(const ReadCallback& callback);
    void RequestSaveCloudStorageAuthentications(const std::wstring& json,
                                                const TextCallback& callback);
    void StoreAuthentications(const std::wstring& json, const TextCallback& callback);
    void InitCloudStorageKey(const Completion& completion);
    void LoadCloudStorageKey(bool create, const Completion& completion);
    void CreateCloudStorageKey(const Completion& completion);
    void OnCloudStorageKeyCreate(const boost::system::error_code& error,
                                 const klhelper::BCommand& answer, const Completion& completion);
    void OnCloudStorageKeyLoaded(const boost::system::error_code& error,
                                 const klhelper::BCommand& answer, bool create,
                                 const Completion& completion);
    void OnCloudStorageProvidersLoaded(const boost::system::error_code& error,
                                       const klhelper::BCommand& answer,
                                       const ReadCallback& callback);
    void OnCloudStorageAuthenticationsStored(const boost::system::error_code& error,
                                             const klhelper::BCommand& answer,
                                             const std::wstring& json,
                                             const TextCallback& callback);
    void OnLoginState(int state);

    // Binds an answer handler to a weak reference of this manager.
    template <typename Handler>
    Answer Bind(Handler handler);

    klencrypt::StoredDataKeyHandle GetKey() const;
    void SetKey(klencrypt::StoredDataKeyHandle key);
    bool HasKey() const;

    const std::shared_ptr<klguibackend::Account::IAccount> m_account;
    const std::shared_ptr<AccountStorageProviderConnector> m_connector;
    const AccountStorageId m_storageId;
    // Replaced on the answering thread and read on the main thread.
    mutable std::mutex m_keyMutex;
    klencrypt::StoredDataKeyHandle m_cloudStorageKey;
    boost::signals2::scoped_connection m_loginStateConnection;
};

}  // namespace CloudStorage
}  // namespace klgui

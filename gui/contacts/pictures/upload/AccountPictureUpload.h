#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klclientbase
{
class WorkingProxy;
}

namespace klencrypt
{
struct SecureNetworkData;
}

namespace klhelper
{
class CRCmdAck;
}

namespace klshared
{
class SecureNetwork;
class SecureNetworkCallbackHandle;
}  // namespace klshared

namespace klgui
{

struct BuddyEventPayload;
class AccountPictureUploadRequest;
struct BuddyEventPayload;
class GuiTimerSource;

// Publishes the signed-in user's new account picture: posts it with a
// signed login token to the picture-upload service, waits for the service's
// processing result on the secure channel (command class 30), writes the new
// picture address into the account on the master and confirms the outcome
// to the service. Every upload ends with one result: 0 after the master took
// the address, 6 on any failure, 7 when 30 seconds after the accepted upload
// the processing result or the master's answer is still missing.
//
// Threads: UploadPicture from any thread; the upload, its HTTP completion and
// the processing timer run on the I/O worker, the master update on the main
// thread, the processing result and the master's answer on the threads that
// deliver them. Results reach the caller on the thread where the outcome
// became known; a result callback may drop its last reference to the
// uploader (pending work holds one of its own).
class AccountPictureUpload : public PictureUploader,
                             public std::enable_shared_from_this<AccountPictureUpload>
{
public:
    // Seconds after the accepted upload within which the processing result
    // and then the master's answer must arrive.
    static constexpr int kProcessingTimeoutSeconds = 30;
    // The secure-channel command class of the upload service's messages.
    static constexpr int kCommandClass = 30;

    // What the uploader works with; an empty member takes the process's own.
    struct Environment
    {
        // The interface's secure-channel relay (SecureNetwork::GetInstance).
        std::shared_ptr<klshared::SecureNetwork> secureNetwork;
        // A handle on the working-proxy listener (WorkingProxyGUI).
        std::shared_ptr<klclientbase::WorkingProxy> workingProxy;
        // The processing timer's source (timers on the I/O service).
        std::shared_ptr<GuiTimerSource> timers;
        // Authorities the service's certificate is checked against (a PEM
        // file); empty means the system's.
        std::string caCertificateFile;
        // The limit of one upload's HTTP transfer, in whole seconds (tests
        // shorten it to see a late answer fail).
        int transferTimeoutSeconds = 30;
    };

    // Registers the class-30 receiver, connects to the contact-list
    // receiver's signal and subscribes to the working proxy. Any thread.
    static std::shared_ptr<AccountPictureUpload> Create();
    static std::shared_ptr<AccountPictureUpload> Create(Environment environment);
    ~AccountPictureUpload() override;
    AccountPictureUpload(const AccountPictureUpload&) = delete;
    AccountPictureUpload& operator=(const AccountPictureUpload&) = delete;

    // Creates the request and posts the upload to the I/O service; returns at
    // once.
    void UploadPicture(const klbuddytypes::tAccountProperties& account,
                       const klhelper::ByteArrayTuple& data, const std::string& mimeType,
                       PictureUploadCallback callback) override;

    // The service address of this moment: the test instance's when
    // "UseTestMasterKeys" is set. Any thread.
    static std::string ServiceAddress();

    // The inputs (public for the deliveries of their sources).
    void OnSecureNetworkData(const klencrypt::SecureNetworkData& data);
    void BuddyCommandReceived(int event, const BuddyEventPayload& payload);
    void OnWorkingProxyResult();

private:
    using RequestPtr = std::shared_ptr<AccountPictureUploadRequest>;
    using AckPtr = std::shared_ptr<klhelper::CRCmdAck>;

    explicit AccountPictureUpload(Environment environment);
    void Connect();

    void UploadPictureInternal(const RequestPtr& request);
    void OnUploadRequestFinished(const RequestPtr& request, bool finished, int responseCode,
                                 const std::string& body);
    void HandleAvatarProcessingFinished(const klencrypt::SecureNetworkData& data);
    void UpdatePictureURLOnMaster(const RequestPtr& request, const std::string& address,
                                  const AckPtr& acknowledgement);
    void OnPictureUploadProcessingTimeout(const std::string& jobID);
    void FinishRequest(const RequestPtr& request, bool success);

    RequestPtr TakePending(const std::string& jobID);
    RequestPtr TakeWaitingForMaster(std::int32_t changeRequest);
    RequestPtr TakeWaitingForMaster(const std::string& jobID);

    const Environment m_environment;

    std::mutex m_proxyMutex;  // m_proxy
    std::optional<klhelper::ProxyOptions> m_proxy;

    std::shared_ptr<klshared::SecureNetworkCallbackHandle> m_secureNetworkHandle;
    std::unique_ptr<boost::signals2::scoped_connection> m_buddyConnection;

    std::mutex m_requestMutex;  // both maps
    std::map<std::string, RequestPtr> m_pendingRequests;
    std::map<std::int32_t, RequestPtr> m_masterRequests;
};

}  // namespace klgui

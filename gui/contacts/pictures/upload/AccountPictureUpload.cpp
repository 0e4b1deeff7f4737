#include "gui/contacts/pictures/upload/AccountPictureUpload.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <chrono>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/signals2/connection.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "gui/contacts/pictures/AccountPictureDownload.h"
#include "gui/contacts/pictures/upload/AccountPictureUploadRequest.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "session/securenetwork/SecureNetwork.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "transport/http/HttpClient.h"
#include "transport/http/HttpMultipartFormData.h"
#include "transport/http/HttpResponseBuffer.h"
#include "transport/router/CRCmdAck.h"

namespace klgui
{

// File-local names carry the upload in their names: the folder's files
// share unity batches.
namespace
{

// The service's message that a picture was processed: job ID (8-bit text),
// success (1) and the new picture base address (8-bit text).
constexpr std::uint8_t kUploadProcessingFinishedType = 1;
constexpr std::uint8_t kUploadParamJobID = 4;
constexpr std::uint8_t kUploadParamSucceeded = 1;
constexpr std::uint8_t kUploadParamPictureAddress = 5;
// The contact-list answer to a change of the account's properties.
constexpr std::uint8_t kUploadChangePropertiesType = 16;

constexpr const wchar_t* kUploadServiceAddressKey = L"AccountPictureUploadURL";
constexpr const wchar_t* kUploadTestServiceAddressKey = L"AccountPictureUploadTestURL";

// The picture downloads' parameters; only tests shorten the transfer limit.
klasiolib::HttpClientParameters UploadClientParameters(const std::string& caCertificateFile,
                                                       int transferTimeoutSeconds)
{
    klasiolib::HttpClientParameters parameters =
        AccountPictureDownload::ClientParameters(caCertificateFile);
    parameters.timeout = boost::posix_time::seconds(transferTimeoutSeconds);
    return parameters;
}

}  // namespace

std::shared_ptr<AccountPictureUpload> AccountPictureUpload::Create()
{
    return Create(Environment());
}

std::shared_ptr<AccountPictureUpload> AccountPictureUpload::Create(Environment environment)
{
    if (!environment.secureNetwork)
    {
        environment.secureNetwork = klshared::SecureNetwork::GetInstance();
    }
    if (!environment.workingProxy)
    {
        environment.workingProxy = WorkingProxyGUI::GetListener();
    }
    if (!environment.timers)
    {
        environment.timers = GuiTimerSource::IOService();
    }
    const std::shared_ptr<AccountPictureUpload> upload(
        new AccountPictureUpload(std::move(environment)));
    upload->Connect();
    return upload;
}

AccountPictureUpload::AccountPictureUpload(Environment environment)
    : m_environment(std::move(environment))
{
}

AccountPictureUpload::~AccountPictureUpload() = default;

void AccountPictureUpload::Connect()
{
    const std::weak_ptr<AccountPictureUpload> weak = shared_from_this();
    if (m_environment.secureNetwork)
    {
        m_secureNetworkHandle = m_environment.secureNetwork->RegisterCommandCallback(
            kCommandClass,
            [weak](const klencrypt::SecureNetworkData& data)
            {
                if (const auto self = weak.lock())
                {
                    self->OnSecureNetworkData(data);
                }
            });
    }
    if (!m_secureNetworkHandle)
    {
        klhelper::Log(L"AccountPictureUpload: no receiver of processing results registered",
                      klhelper::LogLevelWarning);
    }
    m_buddyConnection = std::make_unique<boost::signals2::scoped_connection>(
        CBuddyClientReceive::ConnectBuddyCommandReceived(
            [weak](CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload)
            {
                if (const auto self = weak.lock())
                {
                    self->BuddyCommandReceived(event, payload);
                }
            }));
    if (m_environment.workingProxy)
    {
        m_environment.workingProxy->RequestWorkingProxy(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->OnWorkingProxyResult();
                }
            });
    }
}

std::string AccountPictureUpload::ServiceAddress()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return std::string();
    }
    const bool test = settings->GetBool(L"UseTestMasterKeys");
    return klhelper::WStringToUtf8(
        settings->GetString(test ? kUploadTestServiceAddressKey : kUploadServiceAddressKey));
}

void AccountPictureUpload::UploadPicture(const klbuddytypes::tAccountProperties& account,
                                         const klhelper::ByteArrayTuple& data,
                                         const std::string& mimeType,
                                         PictureUploadCallback callback)
{
    const auto request =
        std::make_shared<AccountPictureUploadRequest>(account, data, mimeType, std::move(callback));
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (service == nullptr)
    {
        klhelper::Log(L"AccountPictureUpload::UploadPicture: no I/O service",
                      klhelper::LogLevelError);
        request->GiveResult(PictureErrorCode::Failure);
        return;
    }
    boost::asio::post(
        *service, [self = shared_from_this(), request] { self->UploadPictureInternal(request); });
}

void AccountPictureUpload::UploadPictureInternal(const RequestPtr& request)
{
    const std::string address = ServiceAddress();
    klhelper::Log(
        klhelper::LogFormat(L"AccountPictureUpload::UploadPicture: Using URL '%1%'") % address,
        klhelper::LogLevelInfo);
    if (address.empty())
    {
        klhelper::Log(L"AccountPictureUpload::UploadPicture: No URL specified",
                      klhelper::LogLevelError);
        request->GiveResult(PictureErrorCode::Failure);
        return;
    }
    klasiolib::HttpMultipartFormData body;
    if (!request->CreateUploadData(body))
    {
        klhelper::Log(L"AccountPictureUpload::UploadPicture: Couldn't create upload data",
                      klhelper::LogLevelError);
        request->GiveResult(PictureErrorCode::Failure);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"AccountPictureUpload::UploadPicture: Pending upload "
                                      L"request: %1%") %
                      request->GetJobID(),
                  klhelper::LogLevelInfo);
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_pendingRequests[request->GetJobID()] = request;
    }

    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (service == nullptr)
    {
        OnUploadRequestFinished(request, false, 0, std::string());
        return;
    }
    const klasiolib::HttpClient client = klasiolib::HttpClient::Create(
        *service, UploadClientParameters(m_environment.caCertificateFile,
                                         m_environment.transferTimeoutSeconds));
    {
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        client.SetProxy(m_proxy);
    }
    auto httpRequest = std::make_shared<klasiolib::HttpRequest>(client.CreateRequest());
    const auto response = klasiolib::HttpResponseBuffer::Create();
    klasiolib::HttpHeaders headers;
    headers.Add(body.GetContentTypeHeader());

    klasiolib::HttpRequestCallbacks callbacks;
    callbacks.receive = response->ResponseReceiveCallback();
    // The handler keeps the uploader, the upload and the HTTP request alive
    // until the request ends; it lets go of the HTTP request then.
    callbacks.finished = [self = shared_from_this(), request, httpRequest, response](
                             std::uint64_t, std::uint64_t, bool, bool&, const std::wstring&) mutable
    {
        if (!httpRequest)
        {
            return;
        }
        const bool finished = httpRequest->GetStatus() == klasiolib::HttpRequestStatus::Finished;
        const int code = httpRequest->GetResponseCode();
        httpRequest.reset();
        self->OnUploadRequestFinished(request, finished, code, response->GetString());
    };
    httpRequest->PostBuffer(address, callbacks, body.Finish(), headers);
}

void AccountPictureUpload::OnUploadRequestFinished(const RequestPtr& request, bool finished,
                                                   int responseCode, const std::string& body)
{
    if (finished && responseCode >= 200 && responseCode <= 299 &&
        AccountPictureUploadRequest::ParseAnswer(body))
    {
        klhelper::Log(
            L"AccountPictureUpload::UploadPicture: Upload success, waiting for "
            L"processing result",
            klhelper::LogLevelInfo);
        request->StartProcessingTimer(*m_environment.timers,
                                      std::chrono::seconds(kProcessingTimeoutSeconds),
                                      [self = shared_from_this(), jobID = request->GetJobID()]
                                      { self->OnPictureUploadProcessingTimeout(jobID); });
        return;
    }
    klhelper::Log(L"AccountPictureUpload::UploadPicture: Upload failed", klhelper::LogLevelInfo);
    if (TakePending(request->GetJobID()))
    {
        request->GiveResult(PictureErrorCode::Failure);
    }
}

void AccountPictureUpload::OnSecureNetworkData(const klencrypt::SecureNetworkData& data)
{
    if (data.payload.GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
            kCommandClass ||
        data.payload.GetCommandType() != kUploadProcessingFinishedType)
    {
        return;
    }
    HandleAvatarProcessingFinished(data);
}

void AccountPictureUpload::HandleAvatarProcessingFinished(const klencrypt::SecureNetworkData& data)
{
    const std::string jobID = data.payload.GetParamStringA(kUploadParamJobID).second;
    const RequestPtr request = TakePending(jobID);
    if (!request)
    {
        return;
    }
    const auto succeeded = data.payload.GetParamUInt(kUploadParamSucceeded);
    const bool success = succeeded.first == 4 && succeeded.second == 1;
    klhelper::Log(klhelper::LogFormat(L"AccountPictureUpload::HandleAvatarProcessingFinished: "
                                      L"Processing of %1% finished. Success: %2%") %
                      jobID % success,
                  klhelper::LogLevelInfo);
    if (!success)
    {
        request->CancelProcessingTimer();
        request->GiveResult(PictureErrorCode::Failure);
        return;
    }
    UpdatePictureURLOnMaster(request,
                             data.payload.GetParamStringA(kUploadParamPictureAddress).second,
                             data.acknowledgement);
}

void AccountPictureUpload::UpdatePictureURLOnMaster(const RequestPtr& request,
                                                    const std::string& address,
                                                    const AckPtr& acknowledgement)
{
    const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        // Shutting down: the request ends without a result.
        request->CancelProcessingTimer();
        return;
    }
    if (!mainThread->IsMainThread())
    {
        mainThread->PostAsync(
            [self = shared_from_this(), request, address, acknowledgement]
            { self->UpdatePictureURLOnMaster(request, address, acknowledgement); });
        return;
    }
    const std::uint32_t changeRequest =
        request->UpdatePictureURLOnMaster(CBListRoot::GetInstance(), address, acknowledgement);
    if (changeRequest == 0)
    {
        FinishRequest(request, false);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"AccountPictureUpload::UpdatePictureURLOnMaster: change url "
                                      L"request id %1%, upload request %2%") %
                      static_cast<std::int32_t>(changeRequest) % request->GetJobID(),
                  klhelper::LogLevelVerbose);
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_masterRequests[static_cast<std::int32_t>(changeRequest)] = request;
}

void AccountPictureUpload::BuddyCommandReceived(int event, const BuddyEventPayload& payload)
{
    if (event != CBuddyClientReceive::BC_ACCOUNT_RESPONSE || payload.Empty())
    {
        return;
    }
    const auto& response = payload.As<klbuddytypes::BuddyResponse>();
    if (response.requestType != kUploadChangePropertiesType)
    {
        return;
    }
    const RequestPtr request =
        TakeWaitingForMaster(static_cast<std::int32_t>(response.requestNumber));
    if (!request)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"AccountPictureUpload::BuddyCommandReceived: Received url "
                                      L"change result for request %1%, success: %2%") %
                      request->GetJobID() % (response.Succeeded() ? "yes" : "no"),
                  klhelper::LogLevelVerbose);
    FinishRequest(request, response.Succeeded());
}

void AccountPictureUpload::OnPictureUploadProcessingTimeout(const std::string& jobID)
{
    if (const RequestPtr request = TakePending(jobID))
    {
        klhelper::Log(
            klhelper::LogFormat(L"AccountPictureUpload::OnPictureUploadProcessingTimeout: "
                                L"AvatarService Timeout of request %1%") %
                jobID,
            klhelper::LogLevelInfo);
        request->CancelProcessingTimer();
        request->GiveResult(PictureErrorCode::Timeout);
        return;
    }
    if (const RequestPtr request = TakeWaitingForMaster(jobID))
    {
        klhelper::Log(
            klhelper::LogFormat(L"AccountPictureUpload::OnPictureUploadProcessingTimeout: "
                                L"URL change timeout of request %1%") %
                jobID,
            klhelper::LogLevelInfo);
        request->GiveResult(PictureErrorCode::Timeout);
        FinishRequest(request, false);
    }
}

void AccountPictureUpload::FinishRequest(const RequestPtr& request, bool success)
{
    request->CancelProcessingTimer();
    request->SendConfirmation(success);
}

void AccountPictureUpload::OnWorkingProxyResult()
{
    const auto proxy =
        m_environment.workingProxy ? m_environment.workingProxy->GetProxyOptions() : std::nullopt;
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    m_proxy = proxy;
}

AccountPictureUpload::RequestPtr AccountPictureUpload::TakePending(const std::string& jobID)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    const auto found = m_pendingRequests.find(jobID);
    if (found == m_pendingRequests.end())
    {
        return nullptr;
    }
    RequestPtr request = std::move(found->second);
    m_pendingRequests.erase(found);
    return request;
}

AccountPictureUpload::RequestPtr AccountPictureUpload::TakeWaitingForMaster(
    std::int32_t changeRequest)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    const auto found = m_masterRequests.find(changeRequest);
    if (found == m_masterRequests.end())
    {
        return nullptr;
    }
    RequestPtr request = std::move(found->second);
    m_masterRequests.erase(found);
    return request;
}

AccountPictureUpload::RequestPtr AccountPictureUpload::TakeWaitingForMaster(
    const std::string& jobID)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    for (auto entry = m_masterRequests.begin(); entry != m_masterRequests.end(); ++entry)
    {
        if (entry->second->GetJobID() == jobID)
        {
            RequestPtr request = std::move(entry->second);
            m_masterRequests.erase(entry);
            return request;
        }
    }
    return nullptr;
}

}  // namespace klgui

#include "datatransfer/gui/cloudstorage/CloudStorageFileDownloadImpl.h"

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"
#include "platform/text/ControlCharacterEscape.h"
#include "transport/http/HttpClient.h"
#include "transport/http/HttpDownload.h"
#include "transport/http/HttpRequest.h"
#include "transport/http/HttpRequestStatus.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
using klasiolib::HttpRequestStatus;

klasiolib::HttpClientParameters DownloadClientParameters(const std::string& caCertificateFile)
{
    klasiolib::HttpClientParameters parameters = klasiolib::ServiceClientParameters();
    // No overall limit: a large file may take its time.
    parameters.timeout = klasiolib::HttpDuration(boost::posix_time::not_a_date_time);
    parameters.maxRedirects = 1;
    parameters.caCertificateFile = caCertificateFile;
    // The address is the sharing participant's choice: TLS only, redirect too.
    parameters.protocols = "https";
    return parameters;
}

std::wstring StatusName(HttpRequestStatus status)
{
    const int value = static_cast<int>(status);
    return value >= 0 && value <= 7 ? klasiolib::HttpRequestStatusName(status) : L"Unknown";
}
}  // namespace

CloudStorageFileDownloadImpl::CloudStorageFileDownloadImpl(
    const std::weak_ptr<kldatatransceiver::CloudStorage::CloudStorageFileInfo>& file,
    const ProxySource& proxySource, const std::string& caCertificateFile)
    : CloudStorageFileDownload(file),
      m_proxySource(proxySource),
      m_client(std::make_unique<klasiolib::HttpClient>(klasiolib::HttpClient::Create(
          *klhelper::CIOService::Instance(), DownloadClientParameters(caCertificateFile))))
{
}

CloudStorageFileDownloadImpl::~CloudStorageFileDownloadImpl() = default;

void CloudStorageFileDownloadImpl::Init()
{
    m_proxy = m_proxySource ? m_proxySource() : WorkingProxyGUI::GetListener();
    if (!m_proxy)
    {
        return;
    }
    const std::weak_ptr<CloudStorageFileDownload> weak = weak_from_this();
    const klasiolib::HttpClient client = *m_client;
    const std::weak_ptr<klclientbase::WorkingProxy> proxy = m_proxy;
    m_proxy->RequestWorkingProxy(
        [weak, client, proxy]
        {
            const auto self = weak.lock();
            const auto handle = proxy.lock();
            if (self && handle)
            {
                client.SetProxy(handle->GetProxyOptions());
            }
        });
}

void CloudStorageFileDownloadImpl::Start()
{
    const auto file = m_file.lock();
    if (!file)
    {
        return;
    }
    m_request = std::make_unique<klasiolib::HttpRequest>(m_client->CreateRequest());
    // The controller made the path of the chosen folder and a plain name;
    // the name is opened from that folder, never through a link.
    const std::filesystem::path target(file->GetLocalFilePath());
    m_download = klasiolib::HttpDownload::CreateBelowFolder(
        *m_request, target.parent_path().string(), target.filename().string());
    const std::weak_ptr<CloudStorageFileDownload> weak = weak_from_this();
    m_download->SetProgressCallback(
        [weak](std::uint64_t bytes)
        {
            if (const auto self =
                    std::static_pointer_cast<CloudStorageFileDownloadImpl>(weak.lock()))
            {
                self->OnProgressBytes(bytes);
            }
        });
    m_download->Start(
        klhelper::WStringToUtf8(file->GetFileId()),
        [weak](bool success)
        {
            if (const auto self =
                    std::static_pointer_cast<CloudStorageFileDownloadImpl>(weak.lock()))
            {
                self->OnDownloadFinished(success);
            }
        });
}

void CloudStorageFileDownloadImpl::Cancel()
{
    if (m_download)
    {
        m_download->Cancel();
    }
}

void CloudStorageFileDownloadImpl::OnProgressBytes(std::uint64_t bytes)
{
    // The record's size is read here on the I/O thread: it never changes
    // after the record was made.
    const auto file = m_file.lock();
    if (!file || bytes == 0 || file->GetSize() == 0)
    {
        return;
    }
    const auto percent = static_cast<int>(bytes * 100 / file->GetSize());
    if (percent != 0)
    {
        OnProgress(percent);
    }
}

void CloudStorageFileDownloadImpl::OnDownloadFinished(bool success)
{
    HttpRequestStatus status = m_request->GetStatus();
    const std::int32_t code = m_request->GetResponseCode();
    // The download ends at the first chunk of an answer other than 200,
    // while its request still runs: that is the server's answer, not a
    // failure of the transfer.
    if (status == HttpRequestStatus::Running && code != 0 && code != 200)
    {
        status = HttpRequestStatus::Finished;
    }
    if (success && status == HttpRequestStatus::Finished && code == 200)
    {
        OnFinished();
        return;
    }
    const auto file = m_file.lock();
    // Name and address are the sharing participant's: escaped for the log.
    const std::wstring description =
        (klhelper::LogFormat(L"FileName: %1% FileID: %2%") %
         klplatform::EscapeControlCharacters(file ? file->GetName() : L"") %
         klplatform::EscapeControlCharacters(file ? file->GetFileId() : L""))
            .Str();
    if (status == HttpRequestStatus::Cancelled)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CloudStorageFileDownload: Download(%1%) was canceled.") %
                description,
            klhelper::LogLevelInfo);
    }
    else if (status != HttpRequestStatus::Finished)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CloudStorageFileDownload: Download(%1%) was not success "
                                L"with HttpRequestStatus(%2%) and ResponseCode(%3%)") %
                description % StatusName(status) % code,
            klhelper::LogLevelError);
    }
    OnFailed();
}

CloudStorageFileDownloadFactoryImpl::CloudStorageFileDownloadFactoryImpl(
    CloudStorageFileDownloadImpl::ProxySource proxySource, std::string caCertificateFile)
    : m_proxySource(std::move(proxySource)), m_caCertificateFile(std::move(caCertificateFile))
{
}

std::shared_ptr<kldatatransceiver::CloudStorage::CloudStorageFileDownload>
CloudStorageFileDownloadFactoryImpl::CreateDownload(
    const std::weak_ptr<kldatatransceiver::CloudStorage::CloudStorageFileInfo>& file)
{
    auto download =
        std::make_shared<CloudStorageFileDownloadImpl>(file, m_proxySource, m_caCertificateFile);
    download->Init();
    return download;
}

}  // namespace CloudStorage
}  // namespace klgui

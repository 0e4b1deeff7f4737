#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "datatransfer/cloudstorage/CloudStorageFileDownload.h"

namespace klasiolib
{
class HttpClient;
class HttpDownload;
class HttpRequest;
}  // namespace klasiolib
namespace klclientbase
{
class WorkingProxy;
}

namespace klgui
{
namespace CloudStorage
{

// A cloud file's download with the HTTP client: a plain GET of the download
// address (HTTPS only, a redirect too) into the file's local path, one
// redirect followed, through the proxy the interface found working. The
// local path's name is opened from its folder without following a link. The HTTP callbacks run on
// the I/O thread and report through the base, which moves them to the main thread.
class CloudStorageFileDownloadImpl
    : public kldatatransceiver::CloudStorage::CloudStorageFileDownload
{
public:
    using ProxySource = std::function<std::shared_ptr<klclientbase::WorkingProxy>()>;

    // `caCertificateFile`: the authorities a server's certificate is checked
    // against (a PEM file); empty means the system's.
    CloudStorageFileDownloadImpl(
        const std::weak_ptr<kldatatransceiver::CloudStorage::CloudStorageFileInfo>& file,
        const ProxySource& proxySource, const std::string& caCertificateFile = std::string());
    ~CloudStorageFileDownloadImpl() override;

    // Asks the working proxy; its answer goes to the download's client.
    void Init() override;
    // Cancels the running transfer, which then ends as a failure.
    void Cancel() override;

protected:
    void Start() override;

private:
    void OnProgressBytes(std::uint64_t bytes);
    void OnDownloadFinished(bool success);

    const ProxySource m_proxySource;
    std::unique_ptr<klasiolib::HttpClient> m_client;
    std::shared_ptr<klasiolib::HttpDownload> m_download;
    std::unique_ptr<klasiolib::HttpRequest> m_request;
    std::shared_ptr<klclientbase::WorkingProxy> m_proxy;
};

// Makes the downloads of a session; each asks the working proxy at once.
class CloudStorageFileDownloadFactoryImpl
    : public kldatatransceiver::CloudStorage::ICloudStorageFileDownloadFactory
{
public:
    // Without a source: the interface's working-proxy listener. Without a
    // file of authorities: the system's.
    explicit CloudStorageFileDownloadFactoryImpl(
        CloudStorageFileDownloadImpl::ProxySource proxySource = nullptr,
        std::string caCertificateFile = std::string());

    std::shared_ptr<kldatatransceiver::CloudStorage::CloudStorageFileDownload> CreateDownload(
        const std::weak_ptr<kldatatransceiver::CloudStorage::CloudStorageFileInfo>& file) override;

private:
    const CloudStorageFileDownloadImpl::ProxySource m_proxySource;
    const std::string m_caCertificateFile;
};

}  // namespace CloudStorage
}  // namespace klgui

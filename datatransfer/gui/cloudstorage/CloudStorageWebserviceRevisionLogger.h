#pragma once

#include <memory>
#include <string>

namespace klasiolib
{
class HttpClient;
}
namespace klhelper
{
class ISettings;
}

namespace klgui
{
namespace CloudStorage
{

// Writes the revision of the cloud-storage web service into the log before
// the picker page opens: the first line of its "/Content/revision.txt",
// when that answers 200 with exactly "text/plain". Anything else ends
// silently. The request and the logging run on the I/O thread.
class CloudStorageWebserviceRevisionLogger
{
public:
    struct RevisionUrls
    {
        std::string production;
        std::string test;
    };

    // The built-in addresses, or HTTPS addresses from the environment
    // (KL_CLOUDSTORAGE_REVISION_URL, KL_CLOUDSTORAGE_TEST_REVISION_URL).
    static RevisionUrls DefaultUrls();

    explicit CloudStorageWebserviceRevisionLogger(RevisionUrls urls = DefaultUrls());
    ~CloudStorageWebserviceRevisionLogger();

    // The boolean setting "CloudStorageTestWebservice" (when the settings
    // have it) selects the test service.
    void LogCloudStorageWebserviceRevisionAsync(klhelper::ISettings* settings = nullptr);

private:
    const RevisionUrls m_urls;
    const std::unique_ptr<klasiolib::HttpClient> m_client;
};

}  // namespace CloudStorage
}  // namespace klgui

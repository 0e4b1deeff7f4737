#include "datatransfer/gui/cloudstorage/CloudStorageWebserviceRevisionLogger.h"

#include <cstdlib>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/store/ISettings.h"
#include "transport/http/HttpClient.h"
#include "transport/http/HttpRequest.h"
#include "transport/http/HttpRequestStatus.h"
#include "transport/http/HttpResponseBuffer.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
// Both services share one address in this build.
constexpr const char* kBuiltInRevisionUrl =
    "https://cloudstorage.kolmarinth.example/Content/revision.txt";
const wchar_t* const kTestServiceKey = L"CloudStorageTestWebservice";

std::string RevisionUrl(const char* variable)
{
    const char* value = std::getenv(variable);
    const std::string text = value != nullptr ? value : "";
    if (text.empty())
    {
        return kBuiltInRevisionUrl;
    }
    if (text.rfind("https://", 0) != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CloudStorageWebserviceRevisionLogger: %1% is no HTTPS "
                                          L"address, the built-in one stays") %
                          klhelper::Utf8ToWString(variable),
                      klhelper::LogLevelWarning);
        return kBuiltInRevisionUrl;
    }
    return text;
}

// Starts the GET; the callback gets the body of a 200 "text/plain" answer.
void CloudStroageWebserviceRevisionRequestStart(
    const klasiolib::HttpClient& client, const std::string& url,
    const std::function<void(const std::string&)>& callback)
{
    const auto buffer = klasiolib::HttpResponseBuffer::Create();
    auto request = std::make_shared<klasiolib::HttpRequest>(client.CreateRequest());
    klasiolib::HttpRequestCallbacks callbacks;
    callbacks.receive = buffer->ResponseReceiveCallback();
    // The request keeps itself alive through its own completion.
    callbacks.finished =
        [buffer, request, callback](std::uint64_t, std::uint64_t, bool, bool&, const std::wstring&)
    {
        const auto type = request->GetResponseHeader("Content-Type");
        if (request->GetStatus() == klasiolib::HttpRequestStatus::Finished &&
            request->GetResponseCode() == 200 && !type.empty() && type.front() == "text/plain")
        {
            callback(buffer->GetString());
        }
    };
    request->Get(url, callbacks);
}
}  // namespace

CloudStorageWebserviceRevisionLogger::RevisionUrls
CloudStorageWebserviceRevisionLogger::DefaultUrls()
{
    return {RevisionUrl("KL_CLOUDSTORAGE_REVISION_URL"),
            RevisionUrl("KL_CLOUDSTORAGE_TEST_REVISION_URL")};
}

CloudStorageWebserviceRevisionLogger::CloudStorageWebserviceRevisionLogger(RevisionUrls urls)
    : m_urls(std::move(urls)),
      m_client(std::make_unique<klasiolib::HttpClient>(klasiolib::HttpClient::Create(
          *klhelper::CIOService::Instance(), klasiolib::ServiceClientParameters())))
{
}

CloudStorageWebserviceRevisionLogger::~CloudStorageWebserviceRevisionLogger() = default;

void CloudStorageWebserviceRevisionLogger::LogCloudStorageWebserviceRevisionAsync(
    klhelper::ISettings* settings)
{
    const bool test = settings != nullptr && settings->IsPropertyRegistered(kTestServiceKey) &&
                      settings->GetBool(kTestServiceKey);
    CloudStroageWebserviceRevisionRequestStart(
        *m_client, test ? m_urls.test : m_urls.production,
        [test](const std::string& body)
        {
            const std::string firstLine = body.substr(0, body.find_first_of("\r\n"));
            klhelper::Log(klhelper::LogFormat(test ? L"CloudStorageServiceRevision: %1% TestService"
                                                   : L"CloudStorageServiceRevision: %1%") %
                              klhelper::Utf8ToWString(firstLine),
                          klhelper::LogLevelInfo);
        });
}

}  // namespace CloudStorage
}  // namespace klgui

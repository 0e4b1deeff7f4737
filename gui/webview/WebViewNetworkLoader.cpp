#include "gui/webview/WebViewNetworkLoader.h"

#include <memory>

#include <boost/asio/buffer.hpp>

#include "core/io/CIOService.h"
#include "core/text/TextConversion.h"
#include "platform/application/webview/HeadlessWebView.h"
#include "transport/http/HttpClient.h"
#include "transport/http/HttpRequest.h"
#include "transport/http/HttpRequestStatus.h"
#include "transport/http/HttpResponseBuffer.h"

namespace klgui
{
namespace
{
// The response header fields the web view and its cookie handling read.
const char* const kPageResponseFields[] = {"Content-Type", "Location", "Set-Cookie"};

klasiolib::HttpClientParameters PageClientParameters(const std::string& caCertificateFile)
{
    klasiolib::HttpClientParameters parameters;
    parameters.timeout = boost::posix_time::seconds(30);
    parameters.retryWindow = boost::posix_time::seconds(0);
    // The view follows redirects itself.
    parameters.maxRedirects = 0;
    parameters.connectTimeout = boost::posix_time::seconds(30);
    parameters.maxConcurrentRequests = 4;
    parameters.verifyPeer = true;
    parameters.caCertificateFile = caCertificateFile;
    return parameters;
}
}  // namespace

void InstallWebViewNetworkLoader(const std::string& caCertificateFile)
{
    klplatform::SetWebNetworkLoader(
        [caCertificateFile](const klplatform::WebRequest& page, klplatform::WebNetworkDone done)
        {
            // A client per request: the request keeps it until it is final,
            // and nothing outlives the I/O service.
            const klasiolib::HttpClient client = klasiolib::HttpClient::Create(
                *klhelper::CIOService::Instance(), PageClientParameters(caCertificateFile));
            const auto buffer = klasiolib::HttpResponseBuffer::Create();
            auto request = std::make_shared<klasiolib::HttpRequest>(client.CreateRequest());
            klasiolib::HttpRequestCallbacks callbacks;
            callbacks.receive = buffer->ResponseReceiveCallback();
            const std::string url = page.url;
            // The request keeps itself alive through its own completion.
            callbacks.finished = [buffer, request, done, url](std::uint64_t, std::uint64_t, bool,
                                                              bool&, const std::wstring& error)
            {
                if (request->GetStatus() != klasiolib::HttpRequestStatus::Finished)
                {
                    done(klplatform::WebResponse(),
                         error.empty() ? klhelper::WStringToUtf8(
                                             klasiolib::HttpRequestStatusName(request->GetStatus()))
                                       : klhelper::WStringToUtf8(error));
                    return;
                }
                klplatform::WebResponse response;
                response.url = url;
                response.status = request->GetResponseCode();
                for (const char* name : kPageResponseFields)
                {
                    for (const std::string& value : request->GetResponseHeader(name))
                    {
                        response.headerFields.emplace_back(name, value);
                    }
                }
                response.body = buffer->GetString();
                done(response, std::string());
            };
            klasiolib::HttpHeaders headers;
            for (const auto& field : page.headerFields)
            {
                headers.Add(field.first, field.second);
            }
            if (page.method == "POST")
            {
                request->Post(url, callbacks, boost::asio::buffer(page.body), headers);
            }
            else
            {
                request->Get(url, callbacks, headers);
            }
        });
}

void RemoveWebViewNetworkLoader()
{
    klplatform::SetWebNetworkLoader(nullptr);
}

}  // namespace klgui

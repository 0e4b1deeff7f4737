#include "transport/http/HttpRequest.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

#include "core/io/TcpSocketHolder.h"
#include "transport/http/HttpRequestImpl.h"

namespace klasiolib
{

const std::string kProxyAuthenticateHeader = "Proxy-Authenticate";

HttpRequest::ResponseReceiveCallback::ResponseReceiveCallback(ChunkFunction function)
    : m_function(std::move(function))
{
}

HttpRequest::ResponseReceiveCallback::ResponseReceiveCallback(StreamBufFunction function)
{
    if (!function)
    {
        return;
    }
    m_function = [function = std::move(function)](boost::asio::const_buffer chunk)
    {
        auto copy = std::make_shared<boost::asio::streambuf>();
        copy->commit(boost::asio::buffer_copy(copy->prepare(chunk.size()), chunk));
        function(copy);
    };
}

void HttpRequest::ResponseReceiveCallback::operator()(boost::asio::const_buffer chunk) const
{
    if (m_function)
    {
        m_function(chunk);
    }
}

namespace
{

std::unique_ptr<HttpRequestImplParameters> StartParameters(const HttpRequestCallbacks& callbacks,
                                                           HttpRequestDescription::Method method,
                                                           std::string url,
                                                           const HttpHeaders& headers)
{
    auto parameters = std::make_unique<HttpRequestImplParameters>();
    parameters->callbacks = callbacks;
    parameters->description.method = method;
    parameters->description.url = std::move(url);
    parameters->description.headers = headers;
    return parameters;
}

}  // namespace

HttpRequest::HttpRequest(std::shared_ptr<HttpRequestImpl> impl) : m_impl(std::move(impl)) {}

void HttpRequest::Get(const std::string& url, const HttpRequestCallbacks& callbacks,
                      const HttpHeaders& headers)
{
    HttpRequestImpl::StartCall(
        m_impl, StartParameters(callbacks, HttpRequestDescription::Get, url, headers));
}

void HttpRequest::Post(const std::string& url, const HttpRequestCallbacks& callbacks,
                       boost::asio::const_buffer body, const HttpHeaders& headers)
{
    auto parameters = StartParameters(callbacks, HttpRequestDescription::Post, url, headers);
    HttpRequestDescription& description = parameters->description;
    const char* const bytes = static_cast<const char*>(body.data());
    description.bodyBytes.assign(bytes, bytes + body.size());
    description.body = HttpRequestDescription::BodyView{description.bodyBytes.data(),
                                                        description.bodyBytes.size()};
    HttpRequestImpl::StartCall(m_impl, std::move(parameters));
}

void HttpRequest::PostBuffer(const std::string& url, const HttpRequestCallbacks& callbacks,
                             std::shared_ptr<boost::asio::streambuf> body,
                             const HttpHeaders& headers)
{
    const boost::asio::const_buffer readable =
        body ? boost::asio::const_buffer(body->data()) : boost::asio::const_buffer();
    PostShared(url, callbacks, readable, std::move(body), headers);
}

void HttpRequest::PostShared(const std::string& url, const HttpRequestCallbacks& callbacks,
                             boost::asio::const_buffer body, std::shared_ptr<const void> owner,
                             const HttpHeaders& headers)
{
    auto parameters = StartParameters(callbacks, HttpRequestDescription::Post, url, headers);
    HttpRequestDescription& description = parameters->description;
    description.body =
        HttpRequestDescription::BodyView{static_cast<const char*>(body.data()), body.size()};
    description.bodyOwner = std::move(owner);
    HttpRequestImpl::StartCall(m_impl, std::move(parameters));
}

void HttpRequest::PostStream(const std::string& url, const HttpRequestCallbacks& callbacks,
                             std::uint64_t contentLength, ReadCallback read, RewindCallback rewind,
                             const HttpHeaders& headers)
{
    HttpHeaders withLength = headers;
    withLength.Add("Content-Length", std::to_string(contentLength));
    auto parameters = StartParameters(callbacks, HttpRequestDescription::Post, url, withLength);
    parameters->description.streamLength = contentLength;
    parameters->read = std::move(read);
    parameters->rewind = std::move(rewind);
    HttpRequestImpl::StartCall(m_impl, std::move(parameters));
}

void HttpRequest::Connect(const std::string& host, std::uint16_t port,
                          const HttpRequestCallbacks& callbacks, const HttpHeaders& headers)
{
    HttpRequestImpl::StartCall(m_impl, StartParameters(callbacks, HttpRequestDescription::Connect,
                                                       host + ":" + std::to_string(port), headers));
}

void HttpRequest::Cancel()
{
    HttpRequestImpl::PostCancel(m_impl);
}

HttpRequestStatus HttpRequest::GetStatus() const
{
    return m_impl->GetStatus();
}

std::int32_t HttpRequest::GetResponseCode() const
{
    return m_impl->GetResponseCode();
}

std::vector<std::string> HttpRequest::GetResponseHeader(const std::string& name) const
{
    return m_impl->GetResponseHeader(name);
}

std::unique_ptr<klhelper::TcpSocketHolder> HttpRequest::ExtractConnectSocket()
{
    return m_impl->ExtractConnectSocket();
}

}  // namespace klasiolib

#include "transport/http/HttpClient.h"

#include "core/io/IOStrand.h"
#include "transport/http/HttpClientImpl.h"
#include "transport/http/HttpRequestImpl.h"

namespace klasiolib
{

HttpClient HttpClient::Create(boost::asio::io_context& service,
                              const HttpClientParameters& parameters)
{
    return Create(std::make_shared<klhelper::IOStrand>(service), parameters);
}

HttpClient HttpClient::Create(std::shared_ptr<klhelper::IOStrand> strand,
                              const HttpClientParameters& parameters)
{
    return HttpClient(HttpClientImpl::Create(std::move(strand), parameters));
}

HttpClient::HttpClient(std::shared_ptr<HttpClientImpl> impl) : m_impl(std::move(impl)) {}

HttpRequest HttpClient::CreateRequest(const std::optional<HttpRequestParameters>& parameters) const
{
    return HttpRequest(m_impl->CreateRequest(parameters));
}

void HttpClient::SetProxy(const std::optional<klhelper::ProxyOptions>& proxy) const
{
    m_impl->SetProxy(proxy);
}

HttpClientParameters HttpClient::GetParameters() const
{
    return m_impl->GetParameters();
}

void HttpClient::ResumeRequestBodies() const
{
    m_impl->PostResumeRequestBodies();
}

void HttpClient::CancelAllRequests() const
{
    m_impl->PostCancelAllRequests();
}

void HttpClient::ObserveChanges(std::function<void(Change)> observer) const
{
    m_impl->ObserveChanges(std::move(observer));
}

}  // namespace klasiolib

#include "transport/http/HttpClientImpl.h"

#include <vector>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "transport/http/HttpRequestImpl.h"
#include "transport/http/curl/CurlHandles.h"
#include "transport/http/curl/CurlMultiShared.h"
#include "transport/http/curl/StrandDisposal.h"

namespace klasiolib
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::LogLevelError;
using klhelper::LogLevelWarning;

namespace
{

std::vector<std::shared_ptr<HttpRequestImpl>> LiveRequests(
    const std::map<HttpRequestImpl*, std::weak_ptr<HttpRequestImpl>>& requests)
{
    std::vector<std::shared_ptr<HttpRequestImpl>> live;
    for (const auto& item : requests)
    {
        if (auto request = item.second.lock())
        {
            live.push_back(std::move(request));
        }
    }
    return live;
}

}  // namespace

std::shared_ptr<HttpClientImpl> HttpClientImpl::Create(std::shared_ptr<klhelper::IOStrand> strand,
                                                       const HttpClientParameters& parameters)
{
    std::unique_ptr<HttpClientImpl> client(new HttpClientImpl(strand, parameters));
    return MakeDisposedOnStrand(std::move(client), std::move(strand),
                                &HttpClientImpl::InternalCancelAllRequests);
}

HttpClientImpl::HttpClientImpl(std::shared_ptr<klhelper::IOStrand> strand,
                               const HttpClientParameters& parameters)
    : m_strand(std::move(strand)), m_parameters(parameters)
{
}

HttpClientImpl::~HttpClientImpl() = default;

std::shared_ptr<HttpRequestImpl> HttpClientImpl::CreateRequest(
    const std::optional<HttpRequestParameters>& parameters)
{
    std::shared_ptr<HttpRequestImpl> request =
        HttpRequestImpl::Create(shared_from_this(), m_strand, parameters);
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_idle.emplace(request.get(), request);
    return request;
}

void HttpClientImpl::SetProxy(const std::optional<klhelper::ProxyOptions>& proxy)
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    m_parameters.proxy = proxy;
}

HttpClientParameters HttpClientImpl::GetParameters() const
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    return m_parameters;
}

void HttpClientImpl::PostResumeRequestBodies()
{
    std::shared_ptr<HttpClientImpl> self = shared_from_this();
    m_strand->Post([self]() { self->InternalResumeRequestBodies(); });
}

void HttpClientImpl::PostCancelAllRequests()
{
    std::shared_ptr<HttpClientImpl> self = shared_from_this();
    m_strand->Post([self]() { self->InternalCancelAllRequests(); });
}

void HttpClientImpl::ObserveChanges(std::function<void(HttpClient::Change)> observer)
{
    m_changeSignal.connect(std::move(observer));
}

void HttpClientImpl::EnqueueRequest(const std::shared_ptr<HttpRequestImpl>& request)
{
    RemoveFromIdle(request.get());
    StartOrQueue(request);
}

void HttpClientImpl::StartOrQueue(const std::shared_ptr<HttpRequestImpl>& request)
{
    std::uint32_t limit = 0;
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        limit = m_parameters.maxConcurrentRequests;
    }
    if (limit != 0 && m_running.size() >= limit)
    {
        m_queue.emplace_back(request.get(), request);
        m_changeSignal(HttpClient::Change::RequestQueued);
        return;
    }
    Start(request);
}

void HttpClientImpl::Start(const std::shared_ptr<HttpRequestImpl>& request)
{
    m_running.emplace(request.get(), request);
    request->InternalStart();
}

void HttpClientImpl::RequestDone(HttpRequestImpl& request)
{
    if (m_running.erase(&request) != 0)
    {
        StartNextQueued();
        return;
    }
    if (m_retry.erase(&request) != 0)
    {
        return;
    }
    std::size_t queued = 0;
    for (auto it = m_queue.begin(); it != m_queue.end();)
    {
        if (it->first == &request)
        {
            it = m_queue.erase(it);
            ++queued;
        }
        else
        {
            ++it;
        }
    }
    if (queued == 0)
    {
        RemoveFromIdle(&request);
    }
}

void HttpClientImpl::StartNextQueued()
{
    while (!m_queue.empty())
    {
        const QueueEntry entry = m_queue.front();
        m_queue.pop_front();
        m_changeSignal(HttpClient::Change::RequestDequeued);
        if (std::shared_ptr<HttpRequestImpl> request = entry.second.lock())
        {
            Start(request);
            return;
        }
        // Its deletion is on its way; that finds it nowhere but here.
        RemoveFromIdle(entry.first);
    }
}

void HttpClientImpl::WaitForRetry(const std::shared_ptr<HttpRequestImpl>& request)
{
    RequestDone(*request);
    m_retry.emplace(request.get(), request);
}

void HttpClientImpl::RetryDue(const std::shared_ptr<HttpRequestImpl>& request)
{
    m_retry.erase(request.get());
    StartOrQueue(request);
}

std::shared_ptr<CurlMultiShared> HttpClientImpl::GetCurlMulti()
{
    if (!m_curlMulti)
    {
        try
        {
            m_curlMulti = CurlMultiShared::Create(m_strand);
        }
        catch (const std::exception& exception)
        {
            klhelper::LogException(L"HttpClientImpl::GetCurlMulti()", exception);
        }
    }
    return m_curlMulti;
}

void HttpClientImpl::RemoveFromIdle(HttpRequestImpl* request)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    m_idle.erase(request);
}

void HttpClientImpl::InternalCancelAllRequests()
{
    RequestSet idle;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        idle = m_idle;
    }
    if (!m_queue.empty() && HttpLogEnabled(LogLevelWarning))
    {
        Log(LogFormat(L"HttpClientImpl::InternalCancelAllRequests(): Discarding %1% queued "
                      L"requests!") %
                m_queue.size(),
            LogLevelWarning);
    }
    const std::size_t pending = m_retry.size() + m_running.size() + idle.size();
    if (pending != 0 && HttpLogEnabled(LogLevelWarning))
    {
        Log(LogFormat(L"HttpClientImpl::InternalCancelAllRequests(): Discarding %1% pending "
                      L"requests!") %
                pending,
            LogLevelWarning);
    }
    // Collection by collection, each from a copy; the queue empties before
    // any running request ends, so the cancellation starts none of them.
    for (const auto& request : LiveRequests(idle))
    {
        request->Finish(HttpRequestStatus::Cancelled, std::wstring());
    }
    for (const auto& request : LiveRequests(m_retry))
    {
        request->Finish(HttpRequestStatus::Cancelled, std::wstring());
    }
    std::vector<std::shared_ptr<HttpRequestImpl>> queued;
    for (const QueueEntry& entry : m_queue)
    {
        if (auto request = entry.second.lock())
        {
            queued.push_back(std::move(request));
        }
    }
    for (const auto& request : queued)
    {
        request->Finish(HttpRequestStatus::Cancelled, std::wstring());
    }
    // Queue entries whose requests are already being deleted would otherwise
    // be started when a running request ends below.
    m_queue.clear();
    for (const auto& request : LiveRequests(m_running))
    {
        request->Finish(HttpRequestStatus::Cancelled, std::wstring());
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_idle.clear();
    }
    m_queue.clear();
    m_running.clear();
    m_retry.clear();
}

void HttpClientImpl::InternalResumeRequestBodies()
{
    for (const auto& request : LiveRequests(m_running))
    {
        request->ResumeRequestBody();
    }
}

}  // namespace klasiolib

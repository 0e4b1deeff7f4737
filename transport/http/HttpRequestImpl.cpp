#include "transport/http/HttpRequestImpl.h"

#include <cstdlib>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>

#include "core/io/IOStrand.h"
#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/net/UnknownHostNames.h"
#include "core/text/TextConversion.h"
#include "transport/http/HttpClientImpl.h"
#include "transport/http/curl/CurlEasy.h"
#include "transport/http/curl/CurlHandles.h"
#include "transport/http/curl/StrandDisposal.h"

namespace klasiolib
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::LogLevelError;

namespace
{

std::chrono::microseconds ToMicroseconds(const HttpDuration& duration)
{
    return duration.is_special() ? std::chrono::microseconds(0)
                                 : std::chrono::microseconds(duration.total_microseconds());
}

// age < window; not-a-date-time never holds, positive infinity always.
bool IsYoungerThan(std::chrono::microseconds age, const HttpDuration& window)
{
    if (window.is_special())
    {
        return window.is_pos_infinity();
    }
    return age < std::chrono::microseconds(window.total_microseconds());
}

// age >= threshold, with the special values at their ends.
bool HasReached(std::chrono::microseconds age, const HttpDuration& threshold)
{
    if (threshold.is_special())
    {
        return threshold.is_neg_infinity();
    }
    return age >= std::chrono::microseconds(threshold.total_microseconds());
}

std::string TrimmedText(const char* data, std::size_t size)
{
    std::size_t begin = 0;
    while (begin < size && IsClassicSpace(data[begin]))
    {
        ++begin;
    }
    std::size_t end = size;
    while (end > begin && IsClassicSpace(data[end - 1]))
    {
        --end;
    }
    return std::string(data + begin, end - begin);
}

// The host a request names, when libcurl itself looks it up: not through a
// proxy of the client's and not for a CONNECT (whose URL is the proxy's
// tunnel target); empty otherwise or when the URL has none.
std::string LookedUpHost(const HttpClientParameters& client, const HttpRequestDescription& request)
{
    if (client.proxy || request.method == HttpRequestDescription::Connect)
    {
        return std::string();
    }
    // The host lies before the query and the fragment: only that part is
    // parsed, which spares the parse of the query that a tunnel's numbered
    // requests and a poll's carry on every request.
    const std::string beforeQuery = request.url.substr(0, request.url.find_first_of("?#"));
    CURLU* const url = curl_url();
    if (!url)
    {
        return std::string();
    }
    std::string host;
    char* part = nullptr;
    if (curl_url_set(url, CURLUPART_URL, beforeQuery.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
    {
        host = part;
    }
    curl_free(part);
    curl_url_cleanup(url);
    return host;
}

}  // namespace

std::shared_ptr<HttpRequestImpl> HttpRequestImpl::Create(
    std::shared_ptr<HttpClientImpl> client, std::shared_ptr<klhelper::IOStrand> strand,
    const std::optional<HttpRequestParameters>& ownParameters)
{
    std::unique_ptr<HttpRequestImpl> request(
        new HttpRequestImpl(std::move(client), strand, ownParameters));
    return MakeDisposedOnStrand(std::move(request), std::move(strand), &HttpRequestImpl::Delete);
}

HttpRequestImpl::HttpRequestImpl(std::shared_ptr<HttpClientImpl> client,
                                 std::shared_ptr<klhelper::IOStrand> strand,
                                 const std::optional<HttpRequestParameters>& ownParameters)
    : m_strand(std::move(strand)),
      m_client(std::move(client)),
      m_ownParameters(ownParameters),
      m_retryTimer(*m_strand),
      m_created(TransportClock::now())
{
}

HttpRequestImpl::~HttpRequestImpl() = default;

// --- Any thread

void HttpRequestImpl::StartCall(const std::shared_ptr<HttpRequestImpl>& request,
                                std::unique_ptr<HttpRequestImplParameters> parameters)
{
    // The posted handler must be copyable.
    auto held = std::make_shared<std::unique_ptr<HttpRequestImplParameters>>(std::move(parameters));
    request->m_strand->Post([request, held]() { request->Enqueue(std::move(*held)); });
}

void HttpRequestImpl::PostCancel(const std::shared_ptr<HttpRequestImpl>& request)
{
    request->m_strand->Post([request]()
                            { request->Finish(HttpRequestStatus::Cancelled, std::wstring()); });
}

std::vector<std::string> HttpRequestImpl::GetResponseHeader(const std::string& name) const
{
    std::vector<std::string> values;
    std::lock_guard<std::mutex> lock(m_headerMutex);
    for (const auto& entry : m_responseHeaders.EqualRange(name))
    {
        values.push_back(entry.second);
    }
    return values;
}

std::unique_ptr<klhelper::TcpSocketHolder> HttpRequestImpl::ExtractConnectSocket()
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    return std::move(m_connectSocket);
}

// --- Strand

void HttpRequestImpl::Enqueue(std::unique_ptr<HttpRequestImplParameters> parameters)
{
    if (m_status.load() == HttpRequestStatus::Inactive && m_client)
    {
        m_parameters = std::move(parameters);
        m_status = HttpRequestStatus::Enqueued;
        m_client->EnqueueRequest(shared_from_this());
        return;
    }
    if (HttpLogEnabled(LogLevelError))
    {
        Log(LogFormat(L"HttpRequestImpl::Enqueue: request was already cancelled (or started more "
                      L"than once), status = %1%") %
                HttpRequestStatusName(m_status.load()),
            LogLevelError);
    }
    if (parameters && parameters->callbacks.finished)
    {
        bool retry = false;
        parameters->callbacks.finished(0, 0, false, retry, std::wstring());
    }
}

void HttpRequestImpl::InternalStart()
{
    m_status = HttpRequestStatus::Running;
    const HttpClientParameters snapshot = m_client->GetParameters();
    const HttpRequestDescription& description = m_parameters->description;
    m_lookedUpHost = LookedUpHost(snapshot, description);
    if (!m_lookedUpHost.empty() && klhelper::UnknownHostNames::IsRemembered(m_lookedUpHost))
    {
        // What libcurl would say after a lookup that failed again.
        Finish(HttpRequestStatus::Failed,
               L"Could not resolve host: " + klhelper::Utf8ToWStringCF(m_lookedUpHost.c_str()));
        return;
    }
    std::unique_ptr<CurlEasy> easy;
    if (description.method == HttpRequestDescription::Connect)
    {
        easy = std::make_unique<CurlEasy>(this, m_strand);
    }
    else if (std::shared_ptr<CurlMultiShared> multi = m_client->GetCurlMulti())
    {
        easy = std::make_unique<CurlEasy>(this, std::move(multi));
    }
    m_curlEasy = std::move(easy);
    const HttpRequestParameters& requestParameters =
        m_ownParameters ? *m_ownParameters : static_cast<const HttpRequestParameters&>(snapshot);
    if (!m_curlEasy || !m_curlEasy->Setup(snapshot, requestParameters, description))
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"HttpRequestImpl::InternalStart: CurlEasy::Setup failed: %1%") %
                    (m_curlEasy ? m_curlEasy->GetErrorBuffer() : ""),
                LogLevelError);
        }
        Finish(HttpRequestStatus::HardFailed, std::wstring());
    }
}

void HttpRequestImpl::Finish(HttpRequestStatus status, const std::wstring& errorText)
{
    if (IsFinalStatus(m_status.load()))
    {
        return;
    }
    if (m_curlEasy)
    {
        m_curlEasy->DetachHandlers();
    }
    m_status = status;
    if (!m_parameters)
    {
        // Never accepted for a start: no callback to call.
        m_client->RequestDone(*this);
        m_client.reset();
        return;
    }
    std::uint64_t downloaded = 0;
    std::uint64_t uploaded = 0;
    if (m_curlEasy && m_parameters->callbacks.finished)
    {
        downloaded = m_curlEasy->GetDownloadSize().value_or(0);
        uploaded = m_curlEasy->GetUploadSize().value_or(0);
    }
    m_curlEasy.reset();
    if (status == HttpRequestStatus::Finished)
    {
        NotifyHeadersReceived();
    }
    m_retryTimer.Cancel();

    const HttpRequestParameters parameters =
        m_ownParameters ? *m_ownParameters
                        : static_cast<const HttpRequestParameters&>(m_client->GetParameters());
    bool retryPossible = false;
    bool longDelay = false;
    // Without an owner left the request is about to be deleted: no retry.
    const bool owned = !weak_from_this().expired();
    if (owned && (status == HttpRequestStatus::Finished || status == HttpRequestStatus::Failed))
    {
        const auto age = std::chrono::duration_cast<std::chrono::microseconds>(
            TransportClock::now() - m_created);
        retryPossible = IsYoungerThan(age, parameters.retryWindow);
        longDelay = HasReached(age, parameters.longRetryThreshold);
    }
    // A copy: the callback may not outlive what it is called from.
    const HttpRequestCallbacks::FinishedCallback finished = m_parameters->callbacks.finished;
    bool retry = false;
    if (finished)
    {
        finished(downloaded, uploaded, retryPossible, retry, errorText);
    }
    if (!retryPossible || !retry)
    {
        Done();
        return;
    }
    // A streamed body is sent again from its first byte, so it is rewound
    // now; when that fails the request cannot be repeated and ends here.
    if (m_parameters->read && !RewindBody())
    {
        m_status = HttpRequestStatus::Failed;
        bool ignored = false;
        if (finished)
        {
            finished(0, 0, false, ignored, L"the request body could not be rewound for a retry");
        }
        Done();
        return;
    }
    ScheduleRetry(parameters, longDelay);
}

void HttpRequestImpl::ScheduleRetry(const HttpRequestParameters& parameters, bool longDelay)
{
    {
        std::lock_guard<std::mutex> lock(m_headerMutex);
        m_responseHeaders.clear();
    }
    m_headersComplete = false;
    m_headersDelivered = false;
    m_responseCode = 0;
    m_status = HttpRequestStatus::WaitForRetry;
    std::shared_ptr<HttpRequestImpl> self = shared_from_this();
    m_client->WaitForRetry(self);
    m_retryTimer.Start(
        ToMicroseconds(longDelay ? parameters.longRetryDelay : parameters.retryDelay),
        [self](const boost::system::error_code& error)
        {
            if (!error)
            {
                self->m_client->RetryDue(self);
            }
        });
}

void HttpRequestImpl::Done()
{
    m_client->RequestDone(*this);
    m_client.reset();
    m_parameters.reset();
}

void HttpRequestImpl::Delete()
{
    if (m_status.load() != HttpRequestStatus::Inactive)
    {
        if (!IsFinalStatus(m_status.load()))
        {
            Log(L"HttpRequestImpl::Delete: request wasn't finished yet, cancelling", LogLevelError);
        }
        Finish(HttpRequestStatus::Cancelled, std::wstring());
    }
    else if (m_client)
    {
        m_client->RequestDone(*this);
        m_client.reset();
    }
}

void HttpRequestImpl::ResumeRequestBody()
{
    if (m_curlEasy)
    {
        m_curlEasy->ResumeRequestBody();
    }
}

void HttpRequestImpl::NotifyHeadersReceived()
{
    if (!m_headersDelivered && m_headersComplete)
    {
        m_headersDelivered = true;
        if (m_parameters && m_parameters->callbacks.headersReceived)
        {
            const std::function<void()> headersReceived = m_parameters->callbacks.headersReceived;
            headersReceived();
        }
    }
}

void HttpRequestImpl::ResetResponse()
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    m_responseHeaders.clear();
    m_headersComplete = false;
}

bool HttpRequestImpl::RewindBody()
{
    if (!m_parameters || !m_parameters->rewind)
    {
        Log(L"HttpRequestImpl::CurlRewindCallback(): can't rewind without rewind callback",
            LogLevelError);
        return false;
    }
    const HttpRequest::RewindCallback rewind = m_parameters->rewind;
    if (!rewind())
    {
        Log(L"HttpRequestImpl::CurlRewindCallback(): rewind failed", LogLevelError);
        return false;
    }
    return true;
}

// --- libcurl's events

void HttpRequestImpl::CurlFinished(CURLcode result)
{
    const std::shared_ptr<HttpRequestImpl> self = weak_from_this().lock();
    const bool connectOnly = m_parameters->description.method == HttpRequestDescription::Connect;
    if (connectOnly)
    {
        m_responseCode = static_cast<std::int32_t>(m_curlEasy->GetConnectCode().value_or(0));
    }
    if (result == CURLE_COULDNT_RESOLVE_HOST)
    {
        klhelper::UnknownHostNames::Remember(m_lookedUpHost);
    }
    if (result != CURLE_OK)
    {
        const std::wstring errorText = klhelper::Utf8ToWStringCF(m_curlEasy->GetErrorBuffer());
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"HttpRequestImpl::CurlFinished(): curl request failed: %1% (%2%), %3%") %
                    curl_easy_strerror(result) % static_cast<int>(result) % errorText,
                LogLevelError);
        }
        Finish(HttpRequestStatus::Failed, errorText);
        return;
    }
    const std::int32_t code = m_responseCode.load();
    if (connectOnly && (code == 0 || (code >= 200 && code <= 299)))
    {
        std::unique_ptr<klhelper::TcpSocketHolder> socket = m_curlEasy->ExtractConnectSocket();
        if (!socket)
        {
            Log(L"HttpRequestImpl::CurlFinished: CONNECT succeeded but couldn't extract socket",
                LogLevelError);
        }
        std::lock_guard<std::mutex> lock(m_socketMutex);
        m_connectSocket = std::move(socket);
    }
    Finish(HttpRequestStatus::Finished, std::wstring());
}

void HttpRequestImpl::CurlWriteCallback(boost::asio::const_buffer data)
{
    const std::shared_ptr<HttpRequestImpl> self = weak_from_this().lock();
    NotifyHeadersReceived();
    if (m_parameters && m_parameters->callbacks.receive)
    {
        m_parameters->callbacks.receive(data);
    }
}

std::size_t HttpRequestImpl::CurlHeaderCallback(boost::asio::const_buffer line)
{
    const std::shared_ptr<HttpRequestImpl> self = weak_from_this().lock();
    const char* const text = static_cast<const char*>(line.data());
    const std::size_t size = line.size();
    if (size == 0)
    {
        return 0;
    }
    if (text[0] == '\r' || text[0] == '\n')
    {
        // The blank line that ends a header block.
        const std::optional<long> code = m_curlEasy ? m_curlEasy->GetResponseCode() : std::nullopt;
        if (!code)
        {
            return 0;
        }
        m_responseCode = static_cast<std::int32_t>(*code);
        m_headersComplete = true;
        return size;
    }
    if (m_headersDelivered)
    {
        // Trailers after the body has begun.
        return size;
    }
    if (IsClassicSpace(text[0]))
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"HttpRequestImpl::CurlHeaderCallback(): header folding not supported in "
                          L"header line: '%1%'") %
                    std::string(text, size),
                LogLevelError);
        }
        return 0;
    }
    for (std::size_t i = 0; i < size; ++i)
    {
        if (text[i] == ':')
        {
            std::string name(text, i);
            std::string value = TrimmedText(text + i + 1, size - i - 1);
            std::lock_guard<std::mutex> lock(m_headerMutex);
            m_responseHeaders.Add(std::move(name), std::move(value));
            return size;
        }
        if (IsClassicSpace(text[i]))
        {
            // A status line ("HTTP/1.1 200 OK"): only the headers of the last
            // response of a redirect or an interim answer remain.
            ResetResponse();
            return size;
        }
    }
    if (HttpLogEnabled(LogLevelError))
    {
        Log(LogFormat(L"HttpRequestImpl::CurlHeaderCallback(): invalid header line: '%1%'") %
                std::string(text, size),
            LogLevelError);
    }
    return 0;
}

std::size_t HttpRequestImpl::CurlReadCallback(boost::asio::mutable_buffer buffer)
{
    const std::shared_ptr<HttpRequestImpl> self = weak_from_this().lock();
    if (!m_parameters || !m_parameters->read)
    {
        return CURL_READFUNC_ABORT;
    }
    const HttpRequest::RequestReadResponse response = m_parameters->read(buffer);
    switch (response.result)
    {
        case HttpRequest::RequestReadResponse::Data:
            return response.count;
        case HttpRequest::RequestReadResponse::Pause:
            return CURL_READFUNC_PAUSE;
        case HttpRequest::RequestReadResponse::End:
            return 0;
        case HttpRequest::RequestReadResponse::Abort:
            return CURL_READFUNC_ABORT;
    }
    // A result nobody can have meant: the caller's state is corrupt.
    std::abort();
}

bool HttpRequestImpl::CurlRewindCallback()
{
    const std::shared_ptr<HttpRequestImpl> self = weak_from_this().lock();
    return RewindBody();
}

}  // namespace klasiolib

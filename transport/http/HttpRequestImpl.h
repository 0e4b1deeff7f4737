#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transport/base/TransportClock.h"
#include "transport/base/TransportTimer.h"
#include "transport/http/HttpHeaders.h"
#include "transport/http/HttpParameters.h"
#include "transport/http/HttpRequest.h"
#include "transport/http/HttpRequestDescription.h"
#include "transport/http/HttpRequestStatus.h"
#include "transport/http/curl/CurlEasyHandlersInterface.h"

namespace klhelper
{
class IOStrand;
struct TcpSocketHolder;
}  // namespace klhelper

namespace klasiolib
{

class CurlEasy;
class HttpClientImpl;

// What an accepted start call hands over: kept until the request is final,
// so that a retry runs with the same callbacks and description.
struct HttpRequestImplParameters
{
    HttpRequestCallbacks callbacks;
    HttpRequestDescription description;
    // PostStream only.
    HttpRequest::ReadCallback read;
    HttpRequest::RewindCallback rewind;
};

// One request behind its HttpRequest handles: the state machine of its
// attempts, libcurl's event handlers, the response headers and the retries.
//
// Ownership: made by Create in a shared pointer whose last release posts
// Delete onto the strand (which cancels a started request that is not
// final). The client's collections refer to it only weakly; a pending retry
// wait holds it.
//
// Threads: every step runs on the client's strand. GetStatus and
// GetResponseCode read atomics; GetResponseHeader and ExtractConnectSocket
// take their locks and may be called from any thread. No callback of the
// caller runs with a lock held.
class HttpRequestImpl final : public CurlEasyHandlersInterface,
                              public std::enable_shared_from_this<HttpRequestImpl>
{
public:
    static std::shared_ptr<HttpRequestImpl> Create(
        std::shared_ptr<HttpClientImpl> client, std::shared_ptr<klhelper::IOStrand> strand,
        const std::optional<HttpRequestParameters>& ownParameters);
    ~HttpRequestImpl() override;
    HttpRequestImpl(const HttpRequestImpl&) = delete;
    HttpRequestImpl& operator=(const HttpRequestImpl&) = delete;

    // --- Any thread.
    // Posts Enqueue with the parameters of a start call.
    static void StartCall(const std::shared_ptr<HttpRequestImpl>& request,
                          std::unique_ptr<HttpRequestImplParameters> parameters);
    // Posts the end of the request with Cancelled.
    static void PostCancel(const std::shared_ptr<HttpRequestImpl>& request);
    HttpRequestStatus GetStatus() const { return m_status.load(); }
    std::int32_t GetResponseCode() const { return m_responseCode.load(); }
    std::vector<std::string> GetResponseHeader(const std::string& name) const;
    std::unique_ptr<klhelper::TcpSocketHolder> ExtractConnectSocket();

    // --- Strand only, for the client.
    void InternalStart();
    void Finish(HttpRequestStatus status, const std::wstring& errorText);
    void ResumeRequestBody();

private:
    HttpRequestImpl(std::shared_ptr<HttpClientImpl> client,
                    std::shared_ptr<klhelper::IOStrand> strand,
                    const std::optional<HttpRequestParameters>& ownParameters);

    void Enqueue(std::unique_ptr<HttpRequestImplParameters> parameters);
    // Runs when the last reference went.
    void Delete();
    void NotifyHeadersReceived();
    void ResetResponse();
    bool RewindBody();
    // Ends the request for good after `finished` was called (or refused).
    void Done();
    void ScheduleRetry(const HttpRequestParameters& parameters, bool longDelay);

    // CurlEasyHandlersInterface
    void CurlFinished(CURLcode result) override;
    void CurlWriteCallback(boost::asio::const_buffer data) override;
    std::size_t CurlHeaderCallback(boost::asio::const_buffer line) override;
    std::size_t CurlReadCallback(boost::asio::mutable_buffer buffer) override;
    bool CurlRewindCallback() override;

    std::unique_ptr<HttpRequestImplParameters> m_parameters;
    std::atomic<std::int32_t> m_responseCode{0};
    std::atomic<HttpRequestStatus> m_status{HttpRequestStatus::Inactive};
    mutable std::mutex m_headerMutex;
    HttpHeaders m_responseHeaders;
    // A header block ended with its blank line and no new status line followed.
    bool m_headersComplete = false;
    // headersReceived was called in this attempt.
    bool m_headersDelivered = false;
    mutable std::mutex m_socketMutex;
    std::unique_ptr<klhelper::TcpSocketHolder> m_connectSocket;
    std::unique_ptr<CurlEasy> m_curlEasy;
    // The name libcurl looks up for the running attempt (strand only):
    // remembered when that lookup fails.
    std::string m_lookedUpHost;
    const std::shared_ptr<klhelper::IOStrand> m_strand;
    std::shared_ptr<HttpClientImpl> m_client;
    const std::optional<HttpRequestParameters> m_ownParameters;
    TransportTimer m_retryTimer;
    // The request's age counts from here, on the transport clock: a change
    // of the wall clock does not move it.
    const TransportClock::time_point m_created;
};

}  // namespace klasiolib

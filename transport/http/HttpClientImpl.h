#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "transport/http/HttpClient.h"
#include "transport/http/HttpParameters.h"

namespace klhelper
{
class IOStrand;
}

namespace klasiolib
{

class CurlMultiShared;
class HttpRequestImpl;

// The client behind its HttpClient handles: the strand, the request
// collections, the concurrency limit, the shared libcurl multi handle and
// the parameters.
//
// A request is in at most one of the idle set (created, not yet accepted
// for a start), the queue (accepted, waiting for a slot; oldest first), the
// running set (transfer set up or running) and the retry set (waiting for its
// retry timer). The collections find a request by its address and hold it
// only weakly, so dropping every handle of a running request cancels it.
//
// Threads: the collections other than the idle set, the multi handle and the
// change signal are used on the strand only. The request lock guards the
// idle set (CreateRequest runs on the caller's thread), the parameter lock
// the parameters; the two are never held together, and no callback runs with
// either held.
class HttpClientImpl final : public std::enable_shared_from_this<HttpClientImpl>
{
public:
    // The last release posts cancel-all and the destruction onto the strand.
    static std::shared_ptr<HttpClientImpl> Create(std::shared_ptr<klhelper::IOStrand> strand,
                                                  const HttpClientParameters& parameters);
    ~HttpClientImpl();
    HttpClientImpl(const HttpClientImpl&) = delete;
    HttpClientImpl& operator=(const HttpClientImpl&) = delete;

    // --- Any thread.
    std::shared_ptr<HttpRequestImpl> CreateRequest(
        const std::optional<HttpRequestParameters>& parameters);
    void SetProxy(const std::optional<klhelper::ProxyOptions>& proxy);
    HttpClientParameters GetParameters() const;
    void PostResumeRequestBodies();
    void PostCancelAllRequests();
    void ObserveChanges(std::function<void(HttpClient::Change)> observer);
    const std::shared_ptr<klhelper::IOStrand>& GetStrand() const { return m_strand; }

    // --- Strand only, for the requests.
    void EnqueueRequest(const std::shared_ptr<HttpRequestImpl>& request);
    void RequestDone(HttpRequestImpl& request);
    void WaitForRetry(const std::shared_ptr<HttpRequestImpl>& request);
    void RetryDue(const std::shared_ptr<HttpRequestImpl>& request);
    // The multi handle all requests but Connect share, made on first use;
    // null (logged) when libcurl cannot make one.
    std::shared_ptr<CurlMultiShared> GetCurlMulti();

private:
    using RequestSet = std::map<HttpRequestImpl*, std::weak_ptr<HttpRequestImpl>>;
    using QueueEntry = std::pair<HttpRequestImpl*, std::weak_ptr<HttpRequestImpl>>;

    HttpClientImpl(std::shared_ptr<klhelper::IOStrand> strand,
                   const HttpClientParameters& parameters);

    void StartOrQueue(const std::shared_ptr<HttpRequestImpl>& request);
    void Start(const std::shared_ptr<HttpRequestImpl>& request);
    // Moves the oldest entry of the queue whose request still exists into the
    // running set and starts it.
    void StartNextQueued();
    void RemoveFromIdle(HttpRequestImpl* request);
    void InternalCancelAllRequests();
    void InternalResumeRequestBodies();

    mutable std::mutex m_requestMutex;
    RequestSet m_idle;
    std::deque<QueueEntry> m_queue;
    RequestSet m_running;
    RequestSet m_retry;
    const std::shared_ptr<klhelper::IOStrand> m_strand;
    std::shared_ptr<CurlMultiShared> m_curlMulti;
    mutable std::mutex m_parameterMutex;
    HttpClientParameters m_parameters;
    boost::signals2::signal<void(HttpClient::Change)> m_changeSignal;
};

}  // namespace klasiolib

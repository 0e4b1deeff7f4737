#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/net/ProxyOptions.h"
#include "transport/http/HttpParameters.h"
#include "transport/http/HttpRequest.h"

namespace boost
{
namespace asio
{
class io_context;
}
}  // namespace boost

namespace klhelper
{
class IOStrand;
}

namespace klasiolib
{

class HttpClientImpl;

// The handle of an asynchronous HTTP client over libcurl. A client carries
// what its requests share (time-outs, retry policy, concurrency limit, TLS
// client files, proxy) and runs every step of its requests on one strand of
// the I/O service. All its requests but Connect share one libcurl multi
// handle, so connections, name look-ups and TLS sessions are reused.
//
// Copies share the client. It ends when the last handle and the last request
// that refers to it are gone; requests hold their client until they are
// final, so dropping the client's handles does not cancel them
// (CancelAllRequests does).
//
// Threads: every operation may be called from any thread; state changes of
// requests happen on the strand. Nothing is called back inside a call here.
class HttpClient
{
public:
    enum class Change
    {
        RequestQueued = 0,   // a started request waits: the limit is reached
        RequestDequeued = 1  // an entry leaves the queue to be started
    };

    // A client on a new strand of `service` (in the program, the process-wide
    // I/O service).
    static HttpClient Create(boost::asio::io_context& service,
                             const HttpClientParameters& parameters);
    // A client whose requests run on the given strand.
    static HttpClient Create(std::shared_ptr<klhelper::IOStrand> strand,
                             const HttpClientParameters& parameters);

    // A new request in status Inactive. When `parameters` holds a record it
    // replaces the client's request parameters for this request entirely.
    HttpRequest CreateRequest(
        const std::optional<HttpRequestParameters>& parameters = std::nullopt) const;

    // Replaces the proxy for attempts started from now on (retries included).
    void SetProxy(const std::optional<klhelper::ProxyOptions>& proxy) const;
    HttpClientParameters GetParameters() const;
    // Resumes every running request whose body upload paused.
    void ResumeRequestBodies() const;
    // Ends every request of the client that is not final with Cancelled,
    // the queued ones before the running ones (none of them starts).
    void CancelAllRequests() const;

    // Adds an observer of the queue; it runs on the strand. Observers stay
    // for the client's lifetime.
    void ObserveChanges(std::function<void(Change)> observer) const;

private:
    explicit HttpClient(std::shared_ptr<HttpClientImpl> impl);

    std::shared_ptr<HttpClientImpl> m_impl;
};

}  // namespace klasiolib

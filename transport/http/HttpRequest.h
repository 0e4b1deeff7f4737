#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/basic_streambuf_fwd.hpp>

#include "transport/http/HttpHeaders.h"
#include "transport/http/HttpRequestStatus.h"

namespace boost
{
namespace asio
{
class const_buffer;
class mutable_buffer;
}  // namespace asio
}  // namespace boost

namespace klhelper
{
struct TcpSocketHolder;
}

namespace klasiolib
{

// boost::asio::streambuf, without its header.
using AsioStreamBuf = boost::asio::basic_streambuf<>;

class HttpRequestImpl;
struct HttpRequestCallbacks;

// The response header that tells a tunnel user which authentication schemes
// a proxy offers after a refused Connect.
extern const std::string kProxyAuthenticateHeader;  // "Proxy-Authenticate"

// The handle of one HTTP request of an HttpClient. A request is created by
// its client (HttpClient::CreateRequest), started once with one of the five
// start calls, and reports through its callbacks (HttpRequestCallbacks).
// Copies share the request. When the last handle goes, a request that was
// started and is not final is cancelled: a caller keeps a handle for as long
// as it wants the request to run.
//
// Threads: every operation may be called from any thread. Start calls and
// Cancel only post work onto the client's strand; every callback runs there,
// one at a time per client, and must not block. A callback may drop handles
// (of this request or its client): the destruction is posted.
class HttpRequest
{
public:
    // Receives each chunk of the response body, in order.
    class ResponseReceiveCallback
    {
    public:
        using ChunkFunction = std::function<void(boost::asio::const_buffer)>;
        // Receives a copy of each chunk in a streambuf of its own, which the
        // receiver may keep.
        using StreamBufFunction = std::function<void(const std::shared_ptr<AsioStreamBuf>&)>;

        ResponseReceiveCallback() = default;
        // The chunk is valid only during the call.
        ResponseReceiveCallback(ChunkFunction function);      // NOLINT: converting on purpose
        ResponseReceiveCallback(StreamBufFunction function);  // NOLINT: converting on purpose

        explicit operator bool() const { return static_cast<bool>(m_function); }
        void operator()(boost::asio::const_buffer chunk) const;

    private:
        ChunkFunction m_function;
    };

    // The answer of the body read callback of PostStream.
    struct RequestReadResponse
    {
        enum Result : int
        {
            Data = 0,   // `count` bytes were written into the buffer
            Pause = 1,  // no data now: the upload waits for HttpClient::ResumeRequestBodies
            End = 2,    // the body is complete
            Abort = 3   // abort the transfer (the attempt ends Failed)
        };

        std::size_t count = 0;
        Result result = Data;
    };

    // Fills the buffer with the next bytes of the body. Any result outside
    // RequestReadResponse::Result is a programming error and ends the process.
    using ReadCallback = std::function<RequestReadResponse(boost::asio::mutable_buffer)>;
    // Sets the body source back to its first byte; false when it cannot.
    using RewindCallback = std::function<bool()>;

    // GET of the URL.
    void Get(const std::string& url, const HttpRequestCallbacks& callbacks,
             const HttpHeaders& headers = HttpHeaders());
    // POST; the body bytes are copied at the call.
    void Post(const std::string& url, const HttpRequestCallbacks& callbacks,
              boost::asio::const_buffer body, const HttpHeaders& headers = HttpHeaders());
    // POST of the streambuf's readable bytes at the call. The streambuf is
    // shared, not copied, and must stay unchanged until the request is final.
    void PostBuffer(const std::string& url, const HttpRequestCallbacks& callbacks,
                    std::shared_ptr<AsioStreamBuf> body,
                    const HttpHeaders& headers = HttpHeaders());
    // POST of bytes that `owner` keeps alive, shared, not copied: they must
    // stay unchanged until the request is final.
    void PostShared(const std::string& url, const HttpRequestCallbacks& callbacks,
                    boost::asio::const_buffer body, std::shared_ptr<const void> owner,
                    const HttpHeaders& headers = HttpHeaders());
    // POST whose body is pulled through `read`, with a "Content-Length" of
    // `contentLength` added to a copy of the headers. `rewind` runs when
    // libcurl must send the body again and before a retry; a failed rewind
    // ends the request Failed.
    void PostStream(const std::string& url, const HttpRequestCallbacks& callbacks,
                    std::uint64_t contentLength, ReadCallback read, RewindCallback rewind,
                    const HttpHeaders& headers = HttpHeaders());
    // Opens a TCP connection to host:port, through the client's proxy as an
    // HTTP CONNECT tunnel when one is set, and sends nothing: after success
    // ExtractConnectSocket hands the connected socket over.
    void Connect(const std::string& host, std::uint16_t port, const HttpRequestCallbacks& callbacks,
                 const HttpHeaders& headers = HttpHeaders());

    // Ends the request Cancelled unless it is final; a started request calls
    // `finished` once more.
    void Cancel();

    HttpRequestStatus GetStatus() const;
    // The HTTP status of the last complete response header block; for
    // Connect the proxy's answer to CONNECT (0 without proxy). 0 before any
    // answer and after a retry was scheduled.
    std::int32_t GetResponseCode() const;
    // Every value of that header of the last response, in arrival order.
    std::vector<std::string> GetResponseHeader(const std::string& name) const;
    // After a Connect that finished with success: the connected socket, on
    // the client's I/O service, moved out. Null when there is none, or when
    // it was taken already.
    std::unique_ptr<klhelper::TcpSocketHolder> ExtractConnectSocket();

private:
    friend class HttpClient;
    explicit HttpRequest(std::shared_ptr<HttpRequestImpl> impl);

    std::shared_ptr<HttpRequestImpl> m_impl;
};

// The three callbacks of a start call; each may be empty. All run on the
// client's strand.
struct HttpRequestCallbacks
{
    // Called with
    //   downloaded, uploaded: the body bytes of the attempt as libcurl
    //     counted them (0 without a count);
    //   retryPossible: the attempt ended Finished or Failed while the request
    //     is younger than its retry window;
    //   retry: set it to true (only when retryPossible) to ask for another
    //     attempt;
    //   errorText: libcurl's error text of a Failed attempt, else empty.
    using FinishedCallback =
        std::function<void(std::uint64_t downloaded, std::uint64_t uploaded, bool retryPossible,
                           bool& retry, const std::wstring& errorText)>;

    // Each chunk of response body, in order.
    HttpRequest::ResponseReceiveCallback receive;
    // At most once per attempt: the header block of the last response is
    // complete and the first body chunk arrived, or the transfer completed
    // without body.
    std::function<void()> headersReceived;
    // Whenever an attempt of a started request ends (a cancellation after the
    // start included), and once when a start call is refused.
    FinishedCallback finished;
};

}  // namespace klasiolib

#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transport/connections/CTcpConnectionBase.h"
#include "transport/connections/HttpTunnelConnection.h"
#include "transport/http/HttpClient.h"

namespace boost
{
namespace asio
{
class mutable_buffer;
}
}  // namespace boost

namespace klasiolib
{

class HttpCarrier;

// The client end of HTTP tunnelling: one connection of an outgoing session
// that carries the session's byte stream in GET answers (from the server)
// and POST bodies (to the server), also through an HTTP proxy. It owns no
// socket: it runs its requests through an HTTP client of its own, at most
// one GET and one POST at a time. In normal mode every GET is a long poll
// and all queued bytes leave in one POST; in fast mode, confirmed by a
// three-byte echo, one GET answer and one streaming POST each carry up to
// 500,000 bytes. A failed echo falls back to normal mode on the same session.
// The packet numbers of both directions live in the session's HTTP carrier,
// so they continue across the connections of one carrier.
//
// Every send entry's handlers run exactly once: with success when its bytes
// left, with connection_closing when it was refused before the connection
// was up or was still queued at the close.
//
// Threads: all state is touched on the connection's strand, on which the
// HTTP client also runs every callback of its requests; SendData, Stop and
// Close may be called from any thread. The fast-mode send buffer has a mutex
// of its own and the post budget and the fast flag are atomic, since the
// HTTP client may pull body bytes (ReadDataCb) outside a strand. Callbacks
// never destroy the connection: every request holds it through its client.
class CHttpConnectionOutgoing : public CTcpConnectionBase, public IFastModeConnection
{
public:
    enum OutgoingHttpState : std::int32_t
    {
        HttpOutIdle = 0,
        HttpOutConnecting = 1,
        HttpOutConnected = 2
    };
    enum FastHandshakeState : std::int32_t
    {
        HandshakeNone = 0,
        AwaitSessionHeader = 1,
        AwaitEcho1 = 2,
        AwaitEcho2 = 3,
        AwaitEcho3 = 4,
        HandshakeDone = 5,
        HandshakeMismatch = 6
    };
    enum RequestDir : int
    {
        DirIn = 1,
        DirOut = 2
    };

    // Time-outs of the requests (the handshake POSTs keep the client's).
    static constexpr std::chrono::seconds kFirstGetTimeout{8};
    static constexpr std::chrono::seconds kLongPollTimeout{30};
    static constexpr std::chrono::seconds kPostTimeout{8};
    static constexpr std::chrono::seconds kClientTimeout{15};

    static std::shared_ptr<CHttpConnectionOutgoing> Create(bool useHttpFast);
    explicit CHttpConnectionOutgoing(bool useHttpFast);
    ~CHttpConnectionOutgoing() override;

    ConnectionProtocol GetConnectionProtocol() const override { return Type_HttpOut; }
    void StartRead() override;
    void Stop() override;
    void SendData(std::shared_ptr<ICmdBuffer> buffer,
                  std::vector<CompletionHandler> handlers) override;
    // Queued data is never waited for: the argument is ignored.
    void Close(bool afterQueuedData) override;
    std::size_t GetSendQueueCount() const override { return m_SendQueueCount.load(); }
    std::uint64_t GetSendQueueBytes() const override { return 0; }
    bool IsHttpFastActive() const override { return m_HttpFastActive.load(); }

    // The URL of the next request of the direction; counts its packet number.
    std::string CreateUrlString(int dir);

protected:
    void StartReadInternal() override;
    void HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer) override;
    void StartConnect(const std::optional<klhelper::ProxyOptions>& proxy,
                      std::uint32_t connectTimeoutSeconds) override;
    bool CheckCarrierType(const std::shared_ptr<Carrier>& carrier) override;
    void ResetTimeout() override;
    bool IsSendQueueEmpty() const override { return m_SendQueue.empty(); }
    void QueueData(SendEntry entry) override;
    void ClearSendQueueWithError(const boost::system::error_code& error) override;

private:
    void RestartConnectInternal();
    void ConnectHttpInternal(std::size_t count, const std::uint8_t* bytes);
    void ConnectHttpFastInternal(std::size_t count, const std::uint8_t* bytes);
    bool TakeFastSessionHeader(const std::uint8_t* bytes, std::size_t left);
    bool ExtractSessionID(const std::uint8_t* digits);
    void SendRawDataInternal(SendEntry entry);
    void SendPostInternal();
    void SendFastPostInternal();
    void SendHandshakeAbortPost(const std::string& url);
    void StartPost(const std::string& url, const std::string& body, bool handshake);
    void WriteCb(bool isPost, const std::uint8_t* bytes, std::size_t size);
    void HeaderCb(bool isPost);
    void TransferFinishedCb(bool isPost, std::uint64_t downloaded, std::uint64_t uploaded);
    void TransferHandshakeFinishedCb(bool isPost, std::uint64_t downloaded, std::uint64_t uploaded);
    HttpRequest::RequestReadResponse ReadDataCb(boost::asio::mutable_buffer destination);
    bool RewindDataCb();
    void DataConsumedInternal(std::size_t count);
    void HandleTransferError(std::int32_t statusCode);
    void ProxyDialogFinishedCb(bool accepted, const klhelper::ProxyOptions& proxy);
    void StopInternal();
    void CloseInternal();
    void CompleteFront(std::size_t count, const boost::system::error_code& error);
    HttpRequestCallbacks Callbacks(bool isPost, bool handshake);
    HttpRequestParameters RequestParameters(std::optional<std::chrono::seconds> timeout) const;
    const HttpRequest* RequestOf(bool isPost) const;
    std::shared_ptr<HttpCarrier> GetHttpCarrier() const;
    std::shared_ptr<CHttpConnectionOutgoing> Self();

    std::atomic<std::int32_t> m_ConnectState{HttpOutIdle};
    std::int32_t m_HandshakeState = HandshakeNone;
    std::uint32_t m_SessionID = 0;
    bool m_ReadRunning = false;
    bool m_ReadWanted = false;
    std::optional<HttpClient> m_Client;
    std::optional<HttpRequest> m_ReadRequest;
    std::optional<HttpRequest> m_WriteRequest;
    std::wstring m_ProxyAuthenticate;
    // A fast-mode entry's bytes that the streaming POST has not pulled yet:
    // the entry's own buffer (unchanged while queued) and how far it was read.
    struct UnsentBytes
    {
        std::shared_ptr<ICmdBuffer> buffer;
        std::size_t offset = 0;
    };
    std::mutex m_SendBufferMutex;
    std::deque<UnsentBytes> m_SendBuffer;
    // Whether the streaming POST paused for want of bytes (under the mutex
    // above): only then do new bytes resume it.
    bool m_PostPaused = false;
    std::atomic<std::int32_t> m_PostBudget{0};
    bool m_UseHttpFast;
    // Whether the current connect attempt runs the fast handshake.
    bool m_FastAttempt = false;
    bool m_ReadFinished = false;
    bool m_WriteFinished = false;
    std::atomic<bool> m_HttpFastActive{false};
    std::atomic<bool> m_StopQueued{false};
    std::atomic<bool> m_CloseQueued{false};
    std::deque<SendEntry> m_SendQueue;
    std::atomic<std::size_t> m_SendQueueCount{0};
    // Entries that the running normal-mode POST carries (front of the queue).
    std::size_t m_PostEntries = 0;
    // Bytes of the front entry that a fast-mode POST has taken so far.
    std::size_t m_FrontBytesTaken = 0;
};

}  // namespace klasiolib

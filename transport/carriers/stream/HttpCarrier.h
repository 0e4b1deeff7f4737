#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/carriers/stream/TcpCarrierBase.h"

namespace klasiolib
{

class ConnectionContainerHttp;

// The carrier of a session tunnelled over HTTP. On the client side it writes
// through the outgoing tunnel connection; on the server side it queues the
// framed data until the client's next GET request fetches it (ReadGetData)
// and keeps the last answer for a repeated GET. It also holds the tunnel
// state that all tunnel connections of the session share: the per-direction
// packet numbers (from 10,000,000), the size of the last POST and the fast
// state (0, 1, 2, 3 or -1).
//
// Threads: carrier work on the session's strand; the GET queue and the last
// answer are shared with the tunnel connections, each under its own mutex,
// and their callbacks are called after unlocking. The tunnel state fields
// are atomic.
class HttpCarrier : public TcpCarrierBase
{
public:
    static constexpr std::uint32_t kFirstPacketID = 10000000;

    HttpCarrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand);
    ~HttpCarrier() override;

    void SetHttpConnections(std::shared_ptr<ConnectionContainerHttp> connections);

    bool SendBuffer(const std::shared_ptr<ICmdBuffer>& buffer, bool onlyFirst,
                    std::vector<Handler> handlers) override;
    // Final: HttpCarrierOf takes Type_Http for an HttpCarrier.
    int GetType() const final { return Type_Http; }
    // 2 when the first connection is an outgoing tunnel in fast mode, else 1.
    std::uint32_t GetDeactivationInfo() const override;
    void StartReading() override;
    bool UseLongReconnectWait() const override { return false; }
    CarrierType GetCarrierType() const override { return CarrierType_Router; }
    void SendKeepAliveBeep() override;
    void StopTransport() override;
    bool IsFastMode() const;

    // --- The server side's GET queue (any thread).
    void QueueGetData(const std::uint8_t* data, std::size_t size, std::vector<Handler> handlers);
    // Tells the connection whose GET waits that data is queued.
    void WakePendingGet();
    // Moves up to maxBytes queued bytes to the end of `out` (the body of the
    // answer); the handlers of buffers sent completely go to `handlers`. The
    // count moved.
    std::size_t ReadGetData(std::string& out, std::size_t maxBytes, std::vector<Handler>& handlers);
    void StoreLastGetAnswer(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> GetLastGetAnswer() const;
    std::size_t GetQueuedGetBuffers() const;

    // --- Tunnel state shared by the session's tunnel connections.
    std::atomic<std::uint32_t> m_LastGetPacketID{kFirstPacketID};
    std::atomic<std::uint32_t> m_LastPostPacketID{kFirstPacketID};
    std::atomic<std::uint32_t> m_LastPostPacketBytes{0};
    std::atomic<std::int32_t> m_FastState{0};

private:
    struct QueuedGetData
    {
        std::vector<std::uint8_t> bytes;
        std::size_t offset = 0;
        std::vector<Handler> handlers;
    };

    // Fails every queued GET buffer with code 1.
    void ClearCallbacks();

    std::shared_ptr<ConnectionContainerHttp> m_HttpConnections;
    mutable std::mutex m_GetMutex;
    std::deque<QueuedGetData> m_GETSendBuffer;
    mutable std::mutex m_AnswerMutex;
    std::vector<std::uint8_t> m_LastGetAnswer;
};

}  // namespace klasiolib

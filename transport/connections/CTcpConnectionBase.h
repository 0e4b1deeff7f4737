#pragma once

#include <deque>
#include <memory>

#include "transport/connections/IConnection.h"

namespace klhelper
{
struct TcpSocketHolder;
}

namespace klasiolib
{

// The socket layer of every stream connection: resolve and connect endpoint
// after endpoint within one connect time-out (or start an accepted socket),
// one receive outstanding at a time into a growable receive buffer, a queue
// of buffers written with scatter-gather and partial-write handling, and the
// shutdown and close of the socket. Leaves the protocol, the received bytes,
// the carrier check and the inactivity time-out to the derived classes.
//
// Threads: as IConnection; the resolver, socket and timers complete on the
// connection's strand. Entries still queued when the object is destroyed are
// dropped without calling their handlers (a closed connection has none).
class CTcpConnectionBase : public IConnection
{
public:
    ~CTcpConnectionBase() override;

    std::size_t GetSendQueueCount() const override;
    std::uint64_t GetSendQueueBytes() const override;
    // The socket the accept server accepts into (asio lives in its header,
    // core/TcpSocketHolder.h, which only implementation files include).
    klhelper::TcpSocketHolder& GetSocket() { return *m_Socket; }
    bool IsSocketOpen() const;

protected:
    CTcpConnectionBase(PortKind portKind, PortIndex portIndex);

    void HandleReadError(const boost::system::error_code& error) override;
    void ClearSendQueueWithError(const boost::system::error_code& error) override;
    void WriteQueued() override;
    void PostWriteDone() override;
    void StartReadInternal() override;
    void StartConnect(const std::optional<klhelper::ProxyOptions>& proxy,
                      std::uint32_t connectTimeoutSeconds) override;
    bool ShutdownHelper() override;
    void CloseSocketHelper() override;
    void HandleAcceptInternal() override;
    bool IsSendQueueEmpty() const override;
    void QueueData(SendEntry entry) override;

    // Restarts the inactivity time-out (derived classes choose it).
    virtual void ResetTimeout() = 0;
    // Whether a completed write restarts the inactivity time-out.
    virtual bool ResetsTimeoutOnWrite() const { return false; }
    virtual void OnConnected();
    void AsyncRead(std::uint8_t* place, std::size_t size);
    // Takes the local and remote ports and the remote address of the
    // connected socket.
    void ReadEndpoints();

    const std::shared_ptr<ICmdBuffer> m_ReceiveBuffer;

private:
    struct Resolved;

    void HandleResolve(const boost::system::error_code& error,
                       const std::shared_ptr<Resolved>& results);
    void ConnectEndpoint(const std::shared_ptr<Resolved>& results, std::size_t position);
    void HandleConnect(const boost::system::error_code& error,
                       const std::shared_ptr<Resolved>& results, std::size_t next);
    void HandleWrite(const boost::system::error_code& error, std::size_t bytes);
    // After a read that filled its room: reads on, without waiting, what the
    // socket already holds (room for a few more reads, committed to the
    // receive buffer), so that a busy stream costs one wake-up per block of
    // reads; the bytes read.
    std::size_t ReadOn(std::size_t size);

    const std::unique_ptr<klhelper::TcpSocketHolder> m_Socket;
    std::deque<SendEntry> m_SendQueue;
    std::uint64_t m_SendQueueBytes = 0;
    std::atomic<std::size_t> m_SendQueueCount{0};
    // An error met while reading on, which the next read reports (after the
    // bytes read before it were handed on).
    boost::system::error_code m_ReadOnError;
};

}  // namespace klasiolib

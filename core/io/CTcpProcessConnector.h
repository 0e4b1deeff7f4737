#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/io/CIOService.h"
#include "core/io/CProcessConnector.h"
#include "core/wire/ipc/IpcFrame.h"
#include "core/wire/ipc/IpcFrameReader.h"
#include "platform/net/SocketOwner.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{

template <typename IOServiceHolder>
class CAcceptServerTemplate;
struct TcpSocketHolder;

// The process connector over a loopback TCP connection to another process.
// Every command travels as one IpcFrame. A client connector is opened with
// StartClient; the accept server hands out connectors for accepted
// connections and starts their read loop.
//
// Received frames are checked (IpcFrameReader): a header size other than 8, a
// payload longer than the current limit (IpcFrame::kMaxPayloadLength unless
// lowered), or a payload that does not parse into
// exactly one command closes the connection (the owner hears IOError). Log
// lines name lengths and the peer's process id, never payload bytes: the
// records carry passwords. The send queue holds at most kMaxQueuedSendBytes;
// a send beyond that closes the connection. Frames queued while a write is
// under way go out together in the next one; the socket sends at once
// (TCP_NODELAY), so that a frame never waits for the peer's acknowledgement
// of the one before.
//
// Threads: socket operations and handlers run on the connector's strand on
// the one I/O worker (completion handlers hold only weak references, so an
// unowned connector goes away and its pending operations end quietly).
// SendBCommand, Stop, CloseConnection and StartRead may be called from any
// thread; ReadBCommand too (it is serialised by a mutex), though owners
// call it from their event function. Stop sends what is queued, then ends
// the sending direction; the owner hears ConnectionClosed when the peer has
// closed its end. The event function may release the owner's last
// reference.
template <typename IOServiceHolder>
class CTcpProcessConnectorTemplate final : public CProcessConnector
{
public:
    using Ipv4Address = std::array<std::uint8_t, 4>;  // network order

    static constexpr Ipv4Address kLoopbackAddress{{127, 0, 0, 1}};
    static constexpr std::size_t kReadChunkSize = 65536;
    // Frames waiting to be written, in bytes: room for two frames of the
    // largest size; a peer that stops reading cannot make this side grow
    // without bound.
    static constexpr std::uint64_t kMaxQueuedSendBytes =
        2ull * (IpcFrame::kHeaderSize + IpcFrame::kMaxPayloadLength);
    // Frames gathered into one write: as many pieces as the system's write
    // takes in one call here.
    static constexpr std::size_t kMaxFramesPerWrite = 64;

    static std::shared_ptr<CTcpProcessConnectorTemplate> Create(EventFunction eventFunction);

    ~CTcpProcessConnectorTemplate() override;

    // Starts connecting to (address, port): true when the connect was
    // started. The owner hears DataAvailable once connected, else
    // ConnectFailed (ConnectionBroken when `peerKnownRunning` and detection
    // is enabled). Call once, on a new connector.
    bool StartClient(std::uint16_t port, bool peerKnownRunning,
                     const Ipv4Address& address = kLoopbackAddress);
    void StartRead();

    // Queues the command's frame. False when the connector was closed, the
    // command exceeds the frame limit or the send queue is full (the
    // connection is then closed).
    bool SendBCommand(const BCommand& command) override;
    std::shared_ptr<BCommand> ReadBCommand() override;
    void Stop() override;
    void CloseConnection(EventFuncError reason) override;
    int GetConnectorType() const override { return ConnectorTypeTcp; }
    // The local and the peer's end of the connected socket (IPv4); false
    // while the socket is not connected. Lets the IPC server ask the kernel
    // who owns the peer's end. Any thread.
    bool GetEndpoints(klplatform::Ipv4Endpoint& local, klplatform::Ipv4Endpoint& peer) const;
    // The largest frame payload accepted from the next frame on (at most
    // IpcFrame::kMaxPayloadLength, the default). The IPC server lowers it
    // until the peer has authenticated. Any thread.
    void SetMaxPayloadLength(std::uint32_t length);
    // Bytes of the frames queued and not yet written. Any thread.
    std::uint64_t GetQueuedSendBytes() const { return m_queuedSendBytes; }
    std::shared_ptr<IOStrand> GetStrand() const override { return m_strand; }
    bool IsConnectionBrokenError(int errorValue) const override;

private:
    friend class CProcessConnector;
    friend class CAcceptServerTemplate<IOServiceHolder>;

    using FrameBuffer = IpcFrame::Buffer;

    explicit CTcpProcessConnectorTemplate(EventFunction eventFunction);

    std::shared_ptr<CTcpProcessConnectorTemplate> Self() const;
    std::weak_ptr<CTcpProcessConnectorTemplate> WeakSelf() const;
    // Runs `work` with a strong reference on the strand (at once when the
    // caller already is on it); nothing when the connector is gone.
    template <typename Work>
    void PostToStrand(Work work);
    template <typename Work>
    void DispatchToStrand(Work work);

    // Sets the connected socket to send without delay (strand or before
    // the read loop starts).
    void SendWithoutDelay();
    void ConnectInternal(std::uint16_t port, const Ipv4Address& address);
    void StartReadInternal();
    // Moves the frames SendBCommand collected to the send queue.
    void QueueSentFramesInternal();
    void WriteFrontInternal();
    void StopInternal();
    void CloseConnectionInternal(const EventFunction& eventFunction, EventFuncError reason);
    void ShutdownSendDirection();
    void DropSendQueue();

    void HandleConnect(const boost::system::error_code& error);
    void HandleRead(const boost::system::error_code& error, std::size_t count);
    void HandleWrite(const boost::system::error_code& error, std::size_t count);

    // ReadBCommand's steps, under m_readMutex.
    std::shared_ptr<BCommand> ReadFrameLocked();
    // Stops parsing and closes the connection from the strand.
    void RejectReceivedData();

    boost::asio::io_context* const m_service;
    // Shared with the write under way: a write of several steps touches the
    // socket between them, also after the connector has gone.
    const std::shared_ptr<TcpSocketHolder> m_socket;
    const std::shared_ptr<IOStrand> m_strand;
    const std::shared_ptr<std::vector<std::uint8_t>> m_readBuffer;
    CStreamData m_received;
    std::atomic<bool> m_peerKnownRunning{false};
    std::atomic<bool> m_closed{false};

    std::mutex m_sentMutex;  // guards m_sent
    // Frames sent and not yet taken to the strand's send queue.
    std::vector<std::shared_ptr<FrameBuffer>> m_sent;

    // Strand only.
    std::deque<std::shared_ptr<FrameBuffer>> m_sendQueue;
    std::size_t m_framesInFlight = 0;  // the front frames of the write under way
    bool m_stopRequested = false;
    std::atomic<std::uint64_t> m_queuedSendBytes{0};

    std::mutex m_readMutex;  // guards the read state below
    IpcFrameReader m_frameReader;
    bool m_readRejected = false;
};

extern template class CTcpProcessConnectorTemplate<CIOService>;

using CTcpProcessConnector = CTcpProcessConnectorTemplate<CIOService>;

}  // namespace klhelper

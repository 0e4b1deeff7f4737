/*
 * Exchanges commands with another process as frames over one TCP socket, whose reads and writes
 * run on a strand. Incoming chunks are added to m_received and announced with DataAvailable; the
 * owner then takes commands out through ReadBCommand, which parses under its own mutex. Outgoing
 * commands are framed on the sender's thread, collected in m_sent, moved to m_sendQueue on the
 * strand and written from its front, one write at a time. Stop drains that queue and ends the
 * sending direction, while CloseConnection detaches the owner and shuts down both directions.
 */
#include "core/io/CTcpProcessConnector.h"

#include <algorithm>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "core/errors/CException.h"
#include "core/io/CloseOnExec.h"
#include "core/io/IOStrandNative.h"
#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

namespace
{

// Passes the pointer through so that the check can sit in the constructor's initialiser list,
// ahead of the members that dereference the service.
boost::asio::io_context* RequireService(boost::asio::io_context* service)
{
    if (!service)
    {
        throw CException("CTcpProcessConnector: the I/O service has been destroyed");
    }
    return service;
}

// Write errors after which the read side reports the end of the link.
bool IsEndOfSendingError(const boost::system::error_code& error)
{
    return error == boost::asio::error::broken_pipe || error == boost::asio::error::not_connected ||
           error == boost::asio::error::shut_down;
}

// Callers test this before handing over a bare error number. Asio's eof, for one, belongs to a
// category of its own, and its number alone could be mistaken for an unrelated system error.
bool IsSystemError(const boost::system::error_code& error)
{
    return error.category() == boost::system::system_category();
}

}  // namespace

template <typename IOServiceHolder>
std::shared_ptr<CTcpProcessConnectorTemplate<IOServiceHolder>>
CTcpProcessConnectorTemplate<IOServiceHolder>::Create(EventFunction eventFunction)
{
    return MakeConnector<CTcpProcessConnectorTemplate>(std::move(eventFunction));
}

// m_service must stay declared before m_socket and m_strand: members are initialised in
// declaration order, and both are built from *m_service. A null service throws before either is
// created.
template <typename IOServiceHolder>
CTcpProcessConnectorTemplate<IOServiceHolder>::CTcpProcessConnectorTemplate(
    EventFunction eventFunction)
    : CProcessConnector(std::move(eventFunction)),
      m_service(RequireService(IOServiceHolder::Instance())),
      m_socket(std::make_shared<TcpSocketHolder>(*m_service)),
      m_strand(std::make_shared<IOStrand>(*m_service)),
      m_readBuffer(std::make_shared<std::vector<std::uint8_t>>(kReadChunkSize)),
      m_received(CStreamData::ModePlain, 0)
{
}

// The close handler captures the socket holder and the process id by value, not the connector,
// because it may run after the connector's memory is gone.
template <typename IOServiceHolder>
CTcpProcessConnectorTemplate<IOServiceHolder>::~CTcpProcessConnectorTemplate()
{
    // A write under way goes on from the strand with its own hold on the
    // socket; closing the socket from this thread would race its next step.
    // The socket is closed from the strand (at once when the connector goes
    // away on it); a service that never runs the close again destroys it
    // with the holder, which closes the socket then.
    boost::asio::dispatch(m_strand->GetNative().strand,
                          [socket = m_socket, processID = GetProcessID()]()
                          {
                              boost::system::error_code error;
                              socket->socket.close(error);
                              if (error)
                              {
                                  Log(LogFormat(L"CTcpProcessConnector::~CTcpProcessConnector() "
                                                L"close socket to process %1% returned error "
                                                L"%2%: %3%") %
                                          processID % error.value() % error.message(),
                                      LogLevelError);
                              }
                          });
}

// Gives null once the last strong reference has gone, so the result has to be checked before use.
template <typename IOServiceHolder>
std::shared_ptr<CTcpProcessConnectorTemplate<IOServiceHolder>>
CTcpProcessConnectorTemplate<IOServiceHolder>::Self() const
{
    return std::static_pointer_cast<CTcpProcessConnectorTemplate>(GetSelf().lock());
}

template <typename IOServiceHolder>
std::weak_ptr<CTcpProcessConnectorTemplate<IOServiceHolder>>
CTcpProcessConnectorTemplate<IOServiceHolder>::WeakSelf() const
{
    return Self();
}

// Queues the work even when the caller is already on the strand, so it runs after the current
// handler and after work posted earlier. The weak reference means that queued work does not keep
// an unowned connector alive; it is dropped instead.
template <typename IOServiceHolder>
template <typename Work>
void CTcpProcessConnectorTemplate<IOServiceHolder>::PostToStrand(Work work)
{
    boost::asio::post(m_strand->GetNative().strand,
                      [weak = WeakSelf(), work = std::move(work)]() mutable
                      {
                          if (const auto self = weak.lock())
                          {
                              work(*self);
                          }
                      });
}

// Unlike PostToStrand, this may run the work before it returns, when the caller is on the strand.
// It also holds a strong reference, so a close that was requested is still carried out, and its
// event delivered, if the owner lets go of the connector in the meantime.
template <typename IOServiceHolder>
template <typename Work>
void CTcpProcessConnectorTemplate<IOServiceHolder>::DispatchToStrand(Work work)
{
    boost::asio::dispatch(m_strand->GetNative().strand,
                          [self = Self(), work = std::move(work)]() mutable
                          {
                              if (self)
                              {
                                  work(*self);
                              }
                          });
}

// A refused connection counts as broken only when StartClient was told that the peer is running;
// otherwise it may simply mean that nothing listens on the port yet.
template <typename IOServiceHolder>
bool CTcpProcessConnectorTemplate<IOServiceHolder>::IsConnectionBrokenError(int errorValue) const
{
    return errorValue == static_cast<int>(boost::asio::error::connection_aborted) ||
           errorValue == static_cast<int>(boost::asio::error::connection_reset) ||
           errorValue == static_cast<int>(boost::asio::error::shut_down) ||
           (m_peerKnownRunning &&
            errorValue == static_cast<int>(boost::asio::error::connection_refused));
}

template <typename IOServiceHolder>
bool CTcpProcessConnectorTemplate<IOServiceHolder>::GetEndpoints(
    klplatform::Ipv4Endpoint& local, klplatform::Ipv4Endpoint& peer) const
{
    // Both ends are looked up before either output is written, so a false result leaves the
    // caller's values untouched. The remote lookup is the one that fails on a socket that is open
    // but not connected.
    boost::system::error_code error;
    const auto own = m_socket->socket.local_endpoint(error);
    if (error || !own.address().is_v4())
    {
        return false;
    }
    const auto remote = m_socket->socket.remote_endpoint(error);
    if (error || !remote.address().is_v4())
    {
        return false;
    }
    local = {own.address().to_v4().to_uint(), own.port()};
    peer = {remote.address().to_v4().to_uint(), remote.port()};
    return true;
}

// --- Connecting and reading.

template <typename IOServiceHolder>
bool CTcpProcessConnectorTemplate<IOServiceHolder>::StartClient(std::uint16_t port,
                                                                bool peerKnownRunning,
                                                                const Ipv4Address& address)
{
    // Stored before the connect is posted, since IsConnectionBrokenError reads it when a failed
    // connect is judged.
    m_peerKnownRunning = peerKnownRunning;
    const boost::asio::ip::address_v4 ipAddress(address);
    Log(LogFormat(L"Opening local TCP connection to %1%:%2%%3%") % ipAddress.to_string() % port %
            (peerKnownRunning ? L"" : L", tcp?"),
        LogLevelInfo);
    // The socket is opened here, before any handler can touch it, so that a
    // failure is reported to the caller. Sends use MSG_NOSIGNAL, so a peer
    // that has gone yields broken-pipe errors rather than SIGPIPE.
    boost::system::error_code error;
    m_socket->socket.open(boost::asio::ip::tcp::v4(), error);
    MarkCloseOnExec(m_socket->socket.native_handle(), error);
    if (error)
    {
        Log(LogFormat(L"TcpProcessConnector.StartClient: async_connect failed with system error "
                      L"%1%. Exception text: %2%") %
                error.value() % error.message(),
            LogLevelError);
        // Nothing has been posted at this point, so the owner gets no event for this failure; the
        // return value is the sole report.
        return false;
    }
    // The address is captured by value, because the parameter is a reference that may be gone by
    // the time the strand runs the connect.
    PostToStrand([port, address](CTcpProcessConnectorTemplate& self)
                 { self.ConnectInternal(port, address); });
    return true;
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::ConnectInternal(std::uint16_t port,
                                                                    const Ipv4Address& address)
{
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4(address), port);
    m_socket->socket.async_connect(
        endpoint, boost::asio::bind_executor(m_strand->GetNative().strand,
                                             [weak = WeakSelf()](const boost::system::error_code& e)
                                             {
                                                 if (const auto self = weak.lock())
                                                 {
                                                     self->HandleConnect(e);
                                                 }
                                             }));
}

// On success the owner is told before the first read starts, so the DataAvailable that means
// "connected" comes ahead of any that announces bytes. On failure the socket is closed and the
// event is posted, to run after this handler.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::HandleConnect(
    const boost::system::error_code& error)
{
    if (!error)
    {
        Log(L"Local TCP connection established", LogLevelInfo);
        SendWithoutDelay();
        Notify(DataAvailable);
        StartReadInternal();
        return;
    }
    const bool broken = IsSystemError(error) && CheckConnectionBroken(error.value());
    Log(LogFormat(L"Local TCP connection failed with error %1%") % error.value(), LogLevelError);
    boost::system::error_code ignored;
    m_socket->socket.close(ignored);
    if (HasEventFunction())
    {
        // Decided now and captured as a value. For example, a refused connect gives ConnectFailed
        // when the peer was not known to be running.
        const EventFuncError reason = broken ? ConnectionBroken : ConnectFailed;
        PostToStrand([reason](CTcpProcessConnectorTemplate& self) { self.Notify(reason); });
    }
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::SendWithoutDelay()
{
    boost::system::error_code error;
    m_socket->socket.set_option(boost::asio::ip::tcp::no_delay(true), error);
    if (error)
    {
        // Only slower: small frames may wait for the peer's acknowledgements.
        Log(LogFormat(L"CTcpProcessConnector: TCP_NODELAY not set for process %1%: %2%") %
                GetProcessID() % error.message(),
            LogLevelWarning);
    }
}

// For connections that are already established. HandleConnect starts the loop itself for clients,
// and a second loop would put two reads on the same m_readBuffer.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::StartRead()
{
    PostToStrand([](CTcpProcessConnectorTemplate& self) { self.StartReadInternal(); });
}

// Starts one read; HandleRead starts the next after a success, so one is outstanding at a time.
// The handler shares the buffer, which keeps the memory valid for a read that is still pending
// when the connector goes away.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::StartReadInternal()
{
    m_socket->socket.async_read_some(
        boost::asio::buffer(*m_readBuffer),
        boost::asio::bind_executor(m_strand->GetNative().strand,
                                   [weak = WeakSelf(), buffer = m_readBuffer](
                                       const boost::system::error_code& error, std::size_t count)
                                   {
                                       if (const auto self = weak.lock())
                                       {
                                           self->HandleRead(error, count);
                                       }
                                   }));
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::HandleRead(
    const boost::system::error_code& error, std::size_t count)
{
    if (!error)
    {
        AddBytesReceived(count);
        // The cast cannot cut the count short: a read delivers at most the buffer's size, 65536
        // bytes.
        if (!m_received.AddData(m_readBuffer->data(), static_cast<std::uint32_t>(count), false))
        {
            Log(LogFormat(L"CTcpProcessConnector::HandleRead(): cannot keep %1% more bytes from "
                          L"process %2%") %
                    count % GetProcessID(),
                LogLevelError);
            CloseConnection(IOError);
            return;
        }
        // One event stands for one chunk, not one frame. A chunk may end in the middle of a frame
        // or hold several, so the owner should be ready for ReadBCommand to give no command, or
        // more than one in a row.
        if (HasEventFunction())
        {
            PostToStrand([](CTcpProcessConnectorTemplate& self) { self.Notify(DataAvailable); });
        }
        StartReadInternal();
        return;
    }
    // The socket was closed on this side while the read was pending, so there is no news about the
    // peer to pass on.
    if (error == boost::asio::error::operation_aborted)
    {
        return;
    }
    // After CloseConnection has shut the socket down, the pending read ends with eof. Without this
    // test that would be handled as the peer closing and start a second close.
    if (m_closed)
    {
        return;  // the end of a connection this side closed: nothing to report
    }
    EventFuncError reason = IOError;
    if (IsSystemError(error) && CheckConnectionBroken(error.value()))
    {
        Log(LogFormat(
                L"CTcpProcessConnector::HandleRead(): Connection broken (PID=%1%, Error=%2%)") %
                GetProcessID() % error.value(),
            LogLevelInfo);
        reason = ConnectionBroken;
    }
    else if (error == boost::asio::error::eof)
    {
        Log(LogFormat(L"CTcpProcessConnector::HandleRead(): Socket gracefully closed (PID=%1%)") %
                GetProcessID(),
            LogLevelInfo);
        if (!HasEventFunction())
        {
            Log(L"CTcpProcessConnector::HandleRead(): m_EventFunction is null", LogLevelError);
        }
        reason = ConnectionClosed;
    }
    else
    {
        Log(LogFormat(L"CTcpProcessConnector::HandleRead error %1% reading from process %2%: %3%") %
                error.value() % GetProcessID() % error.message(),
            LogLevelError);
    }
    // This runs on the strand, so the owner's event function is called before CloseConnection
    // returns. The completion handler's strong reference keeps the connector valid meanwhile.
    CloseConnection(reason);
}

// --- Parsing received frames.

template <typename IOServiceHolder>
std::shared_ptr<BCommand> CTcpProcessConnectorTemplate<IOServiceHolder>::ReadBCommand()
{
    // Null covers two cases that the caller cannot tell apart here: no command could be taken yet,
    // or the stream was rejected and no more will come.
    std::lock_guard<std::mutex> lock(m_readMutex);
    if (m_readRejected)
    {
        return nullptr;
    }
    return ReadFrameLocked();
}

template <typename IOServiceHolder>
std::shared_ptr<BCommand> CTcpProcessConnectorTemplate<IOServiceHolder>::ReadFrameLocked()
{
    std::shared_ptr<BCommand> command;
    if (m_frameReader.Next(m_received, command, GetProcessID()) == IpcFrameReader::Result::Rejected)
    {
        RejectReceivedData();
    }
    return command;
}

// A value above the protocol limit is lowered to that limit without notice. Taking the read mutex
// keeps the change from landing in the middle of parsing a frame.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::SetMaxPayloadLength(std::uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_readMutex);
    m_frameReader.SetMaxPayloadLength(std::min(length, IpcFrame::kMaxPayloadLength));
}

// Runs with m_readMutex held by ReadBCommand. Posting the close also matters for that lock: an
// event function called from here that read again would try to take a mutex its own thread holds.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::RejectReceivedData()
{
    // The close comes later, and more chunks may arrive before it. The flag keeps them from being
    // parsed as if a new frame began there.
    m_readRejected = true;
    m_received.Clear();
    // Closed from the strand, after the owner's current handler, so that the
    // owner is not re-entered from inside its own ReadBCommand call.
    PostToStrand([](CTcpProcessConnectorTemplate& self) { self.CloseConnection(IOError); });
}

// --- Sending.

template <typename IOServiceHolder>
bool CTcpProcessConnectorTemplate<IOServiceHolder>::SendBCommand(const BCommand& command)
{
    if (m_closed)
    {
        return false;
    }
    // Measured in 64 bits and checked before the frame is built, so an oversized command costs no
    // allocation and leaves the connection open.
    const std::uint64_t payloadLength = command.GetSerializedSize64();
    if (payloadLength > IpcFrame::kMaxPayloadLength)
    {
        Log(LogFormat(L"CTcpProcessConnector::SendBCommand(): command %1% of %2% bytes exceeds the "
                      L"frame limit (PID=%3%)") %
                command.ToString() % payloadLength % GetProcessID(),
            LogLevelError);
        return false;
    }
    std::shared_ptr<FrameBuffer> frame = IpcFrame::Build(command);
    // Adding and reading the new total is one atomic step, so two threads cannot both pass the
    // check on the same free space. Two frames of the largest size reach the limit exactly and are
    // accepted; a further frame exceeds it, is subtracted again and closes the connection.
    const std::uint64_t queued = m_queuedSendBytes += frame->size();
    if (queued > kMaxQueuedSendBytes)
    {
        m_queuedSendBytes -= frame->size();
        Log(LogFormat(L"CTcpProcessConnector::SendBCommand(): send queue to process %1% exceeds "
                      L"%2% bytes, closing the connection") %
                GetProcessID() % kMaxQueuedSendBytes,
            LogLevelError);
        // Posted rather than called directly, so that the owner's event function does not run
        // inside its own SendBCommand call.
        PostToStrand([](CTcpProcessConnectorTemplate& self) { self.CloseConnection(IOError); });
        return false;
    }
    // One handler takes every frame sent until it runs. It is posted under
    // the lock, so that it is queued before anything the sender (or a
    // sender whose frame it will take) posts afterwards, such as
    // CloseConnection or Stop: their frames still leave first.
    std::lock_guard<std::mutex> lock(m_sentMutex);
    m_sent.push_back(std::move(frame));
    // A non-empty m_sent means that a handler is already queued. Three sends before it runs make
    // one post, and that handler takes all three frames; the next send finds the list empty and
    // posts anew.
    if (m_sent.size() == 1)
    {
        PostToStrand([](CTcpProcessConnectorTemplate& self) { self.QueueSentFramesInternal(); });
    }
    return true;
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::QueueSentFramesInternal()
{
    std::vector<std::shared_ptr<FrameBuffer>> sent;
    {
        // The lock covers just the swap, so senders do not wait while the strand queues and
        // writes.
        std::lock_guard<std::mutex> lock(m_sentMutex);
        sent.swap(m_sent);
    }
    // Read before the new frames go in: frames stay in m_sendQueue until their write ends, so a
    // non-empty queue means a write is under way. Two overlapping writes could mix their bytes in
    // the stream.
    const bool writing = !m_sendQueue.empty();
    m_sendQueue.insert(m_sendQueue.end(), sent.begin(), sent.end());
    // Written at once when no write is under way; frames that come during
    // a write go out together in the next one.
    if (!writing && !m_sendQueue.empty())
    {
        WriteFrontInternal();
    }
}

// Takes up to kMaxFramesPerWrite frames without removing them from the queue. With 100 frames
// waiting, the first write carries 64 and the next the other 36, plus whatever has joined them, up
// to the same cap.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::WriteFrontInternal()
{
    // The write's frames, their buffers and the socket live with its
    // handler: a connector that goes away (its destructor closes the
    // socket) leaves the operation what it uses until it ends.
    struct Batch
    {
        std::vector<std::shared_ptr<FrameBuffer>> frames;
        std::vector<boost::asio::const_buffer> buffers;
    };
    auto batch = std::make_shared<Batch>();
    const std::size_t count = std::min(m_sendQueue.size(), kMaxFramesPerWrite);
    batch->frames.reserve(count);
    batch->buffers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        batch->frames.push_back(m_sendQueue[i]);
        batch->buffers.emplace_back(m_sendQueue[i]->data(), m_sendQueue[i]->size());
    }
    // HandleWrite removes exactly this many frames; those added behind them during the write are
    // not yet sent.
    m_framesInFlight = count;
    boost::asio::async_write(
        m_socket->socket, batch->buffers,
        boost::asio::bind_executor(m_strand->GetNative().strand,
                                   [weak = WeakSelf(), batch, socket = m_socket](
                                       const boost::system::error_code& error, std::size_t written)
                                   {
                                       if (const auto self = weak.lock())
                                       {
                                           self->HandleWrite(error, written);
                                       }
                                   }));
}

// The write completes without error only when the whole batch has gone out, so success settles
// every frame in flight. Any error drops the whole queue, as the stream may have stopped inside a
// frame.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::HandleWrite(
    const boost::system::error_code& error, std::size_t count)
{
    if (!error)
    {
        AddBytesSent(count);
        for (; m_framesInFlight > 0; --m_framesInFlight)
        {
            m_queuedSendBytes -= m_sendQueue.front()->size();
            m_sendQueue.pop_front();
        }
        if (!m_sendQueue.empty())
        {
            WriteFrontInternal();
        }
        else if (m_stopRequested)
        {
            ShutdownSendDirection();
        }
        return;
    }
    const LogFormat message =
        LogFormat(L"CTcpProcessConnector::HandleWrite error sending to process %1%: %2%") %
        GetProcessID() % error.value();
    // The connection is not closed here: the pending read still has to deliver what the peer sent
    // before it went, and then reports the end itself.
    if (IsEndOfSendingError(error))
    {
        Log(message, LogLevelInfo);
    }
    else
    {
        Log(message, LogLevelError);
        // An aborted write comes from this side closing the socket, so no further close is
        // started.
        if (error != boost::asio::error::operation_aborted)
        {
            if (IsSystemError(error) && CheckConnectionBroken(error.value()))
            {
                Log(LogFormat(L"CTcpProcessConnector::HandleWrite(): Connection broken (PID=%1%, "
                              L"Error=%2%)") %
                        GetProcessID() % error.value(),
                    LogLevelInfo);
                CloseConnection(ConnectionBroken);
            }
            else
            {
                CloseConnection(IOError);
            }
        }
    }
    // CloseConnection may already have run the event function, and the owner may have released its
    // last reference there. The queue can still be touched because the completion handler holds
    // the connector.
    DropSendQueue();
}

// Gives the bytes back to m_queuedSendBytes, which would otherwise keep counting them against the
// limit. The emptied queue also marks that no write is under way.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::DropSendQueue()
{
    for (const std::shared_ptr<FrameBuffer>& frame : m_sendQueue)
    {
        m_queuedSendBytes -= frame->size();
    }
    m_sendQueue.clear();
    m_framesInFlight = 0;
}

// --- Ending the link.

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::Stop()
{
    SetClosing();
    // Posted behind the handler of frames sent earlier, so StopInternal finds them in m_sendQueue.
    PostToStrand([](CTcpProcessConnectorTemplate& self) { self.StopInternal(); });
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::StopInternal()
{
    // Frames queued before Stop still go out; the sending direction ends
    // after the last of them.
    if (m_sendQueue.empty())
    {
        ShutdownSendDirection();
    }
    else
    {
        m_stopRequested = true;
    }
}

// Must not run before the last queued frame is written, since nothing can be sent afterwards. The
// peer reads the end of the stream after that frame, while this side goes on reading until the
// peer closes too.
template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::ShutdownSendDirection()
{
    boost::system::error_code error;
    m_socket->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    if (error)
    {
        Log(LogFormat(L"CTcpProcessConnector::Stop() Shutdown socket to process %1% returned "
                      L"error %2%: %3%") %
                GetProcessID() % error.value() % error.message(),
            LogLevelError);
        boost::system::error_code ignored;
        m_socket->socket.close(ignored);
    }
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::CloseConnection(EventFuncError reason)
{
    // The owner is detached at once, whichever thread calls; only the
    // notification of `reason` is still delivered, from the strand.
    EventFunction eventFunction = DetachEventFunction();
    // Set before the strand is involved, so that SendBCommand refuses new frames from here on and
    // HandleRead stays silent about the end this close causes.
    m_closed = true;
    DispatchToStrand(
        [eventFunction = std::move(eventFunction), reason](CTcpProcessConnectorTemplate& self)
        { self.CloseConnectionInternal(eventFunction, reason); });
}

template <typename IOServiceHolder>
void CTcpProcessConnectorTemplate<IOServiceHolder>::CloseConnectionInternal(
    const EventFunction& eventFunction, EventFuncError reason)
{
    Log(LogFormat(L"CTcpProcessConnector::CloseConnection(): PID=%1%") % GetProcessID(),
        LogLevelInfo);
    // Passing DataAvailable as the reason closes without telling the owner.
    if (eventFunction && reason != DataAvailable)
    {
        // The owner may drop its last reference in this call; the strong reference held by
        // DispatchToStrand keeps the socket usable for the shutdown below.
        eventFunction(GetSelf(), reason);
    }
    boost::system::error_code error;
    // When this succeeds the descriptor stays open, and the destructor closes it. Shutdown fails
    // on a socket that is not connected, for instance during a connect; closing it then cancels
    // the pending operation.
    m_socket->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
    if (error)
    {
        const LogFormat message =
            LogFormat(
                L"CTcpProcessConnector::CloseConnection(): Shutdown socket returned error "
                L"%1%: %2%") %
            error.value() % error.message();
        Log(message, IsEndOfSendingError(error) ? LogLevelInfo : LogLevelError);
        if (m_socket->socket.is_open())
        {
            boost::system::error_code ignored;
            m_socket->socket.close(ignored);
        }
    }
}

// The member definitions live in this source file, so this line generates the code that the
// header's extern template declaration promises. Another holder type would need its own
// instantiation here.
template class CTcpProcessConnectorTemplate<CIOService>;

}  // namespace klhelper

#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "transport/carriers/Carrier.h"

namespace klasiolib
{
class FramedBatch;

// The stream carrier under the TCP and HTTP carriers: it frames commands with
// the short header, or with the long header and command numbers once the
// partner speaks it, keeps numbered commands in a send cache until the
// partner acknowledges them (so that after a reconnection to the same session
// the unacknowledged ones are written again with their old numbers), writes
// whole queues in one buffer, owes and sends acknowledgements (CMD_ACK only 5
// seconds after an unacknowledged number with nothing queued), and enforces a
// 16 MiB limit on queued and on cached bytes.
//
// Queues: SendQueue (accepted) -> CurrentSendQueue (handed to the transport;
// numbered ones also enter SendCache) -> written (completion handler posted)
// -> acknowledged (out of SendCache, completion before acknowledgement
// handler). A write error drops CurrentSendQueue; numbered commands survive
// in SendCache. Once handed to the transport, a command's payload is let go:
// the cache keeps its frame in the write's buffer (SendCacheMemory), from
// which a resend copies the payload as it went on the wire.
//
// Threads: as Carrier; write completions come from the connection's strand
// and are bound onto the carrier's.
class TcpCarrierBase : public Carrier
{
public:
    static constexpr std::uint32_t kMaxQueueBytes = 0x1000000;

    ~TcpCarrierBase() override;

    void ResendSendCache() override;
    CarrierQueueStatistics GetQueueStatistics() const override;
    bool CanUseEndSession() const override { return true; }
    bool IsSendQueueEmpty() const override { return SendQueue.empty(); }

    // For the transport inside SendBuffer: the first (or every) operation of
    // SendQueue moves to CurrentSendQueue, numbered ones into SendCache.
    void MoveSendQueueToCurrentSendQueue(bool onlyFirst);
    // The commands never handed to the transport, rebuilt with their
    // unscrambled payload and send class, with their handlers; SendQueue is
    // emptied but for CMD_CARRIER_SWITCH, which speaks of this carrier's own
    // stream and stays on it. The send cache stays: its commands complete
    // here.
    void TakeUnsentCommands(std::vector<klhelper::CCommand>& commands,
                            std::vector<Handler>& ackHandlers, std::vector<Handler>& handlers);

protected:
    TcpCarrierBase(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand);

    void SetHandlersOfLastCmd(Handler handler, Handler ackHandler) override;
    bool QueueCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                  bool pushFront) override;
    bool QueueOwnedCmd(klhelper::CCommand& command, Handler handler, Handler ackHandler,
                       bool pushFront) override;
    void HandleAckNumber(std::uint32_t ackNumber, std::uint32_t commandNumber,
                         std::uint16_t type) override;
    void HandleSendAckTimer(const boost::system::error_code& error) override;
    void SendCompleteQueue(bool onlyFirst) override;
    void ApplyHeaderFlags(klhelper::CCommand& command, const CCommandHeader& header) override;
    std::shared_ptr<CarrierDeactivationState> CreateCarrierDeactivationState() override;
    void FailAllSendOperations() override;
    void FailWrittenSendOperations() override;
    void WriteSwitchedMarker(std::uint32_t successor) override;
    // Hands a framed buffer to the transport behind what it holds, outside
    // the queues (false: this transport cannot).
    virtual bool WriteOutOfQueue(const std::shared_ptr<ICmdBuffer>& /*buffer*/) { return false; }

    // After a failed write (TcpCarrier sends a pending reconnect request).
    virtual void OnWriteError() {}
    // The transport kind (1 TCP, 2 HTTP; the tunnel server changes it to 1 or
    // 0 on its first send), reported in the queue statistics.
    virtual std::uint32_t GetTransportState() const { return m_TransportKind; }
    void SetTransportKind(std::uint32_t kind) { m_TransportKind = kind; }
    // After a write completed (TcpCarrier sends a deferred reconnect request).
    virtual void SendPendingReconnectToSession() {}

    // The one place both transports report a buffer to the congestion control.
    void ReportBytesToSend(std::size_t count);

private:
    struct SendOperation;
    using OperationPtr = std::shared_ptr<SendOperation>;

    // `owned`: the same command, whose payload may be taken.
    bool QueueOperation(const klhelper::CCommand& command, klhelper::CCommand* owned,
                        Handler handler, Handler ackHandler, bool pushFront);
    void HandleWrite(const boost::system::error_code& error, const OperationPtr& operation,
                     std::size_t count);
    // The last write's buffer when nothing holds it any more and it is large
    // enough, else a new one.
    std::shared_ptr<FramedBatch> TakeWireBuffer(std::size_t capacity);
    void WriteOperationToWire(const std::shared_ptr<FramedBatch>& buffer, SendOperation& operation,
                              bool ccmd2);
    // The send cache emptied: the last write's buffer goes if it holds a
    // region.
    void OnSendCacheEmpty();
    // A failed write: the operations under way are dropped, the unnumbered
    // ones completed with the error.
    void FailCurrentSendQueue(const boost::system::error_code& error);
    // The `count` operations from `operation` on are written; false when the
    // queue ends before them.
    bool MarkWritten(const OperationPtr& operation, std::size_t count);
    void CopyIntoSendCacheHelper(const OperationPtr& operation);
    // The transport took the operation: its payload goes, a numbered one
    // keeps its frame.
    static void HandOver(SendOperation& operation);
    void PruneSendOperations();
    void FailQueue(std::deque<OperationPtr>& queue, std::uint64_t& bytes,
                   const boost::system::error_code& error);

    std::deque<OperationPtr> SendQueue;
    // 64-bit: at loopback speed the bytes of five seconds pass 4 GiB.
    std::uint64_t m_SendQueueBytes = 0;
    std::deque<OperationPtr> CurrentSendQueue;
    std::uint64_t m_CurrentSendQueueBytes = 0;
    std::uint64_t m_SendCacheBytes = 0;
    std::deque<OperationPtr> SendCache;
    std::deque<std::weak_ptr<SendOperation>> PendingSendOperations;
    std::uint32_t m_TransportKind = 0;
    // The buffer of the last write, reused once neither the transport nor
    // the send cache holds it: a fresh buffer of a whole queue costs a page
    // fault per page.
    std::shared_ptr<FramedBatch> m_WireBuffer;
};

}  // namespace klasiolib

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/io/IOStrand.h"
#include "transport/base/PostCompletion.h"
#include "transport/base/TransportTimer.h"
#include "transport/carriers/CongestionControl.h"
#include "transport/connections/CCommandStreamParser.h"
#include "transport/connections/CmdBuffer.h"
#include "transport/sessions/SessionTypes.h"

namespace klhelper
{
class CBandwidthEstimator;
class CCommand;
}  // namespace klhelper

namespace klasiolib
{

class CarrierDeactivationState;
class ConnectionContainer;
class IConnection;
class RemoteSession;

// What a carrier's queues hold, in the order its statistics list them.
struct CarrierQueueStatistics
{
    std::uint32_t lastCmdSent = 0;
    std::uint32_t lastCmdReceived = 0;
    std::uint32_t lastAckSent = 0;
    std::uint32_t lastAckReceived = 0;
    std::uint32_t sendQueueCount = 0;
    std::uint32_t sendQueueBytes = 0;
    std::uint32_t currentSendQueueCount = 0;
    std::uint32_t currentSendQueueBytes = 0;
    std::uint32_t sendCacheCount = 0;
    std::uint32_t sendCacheBytes = 0;
    std::uint32_t transportState = 0;
};

// Serial-number order of command and acknowledgement numbers: a lies after b
// when a - b, as an unsigned 32-bit number, is between 1 and 0x7FFFFFFE.
bool IsSerialAfter(std::uint32_t a, std::uint32_t b);

// Moves the commands of one remote session over one transport. The base
// owns the carrier's connections, parses received bytes into commands, checks
// command and acknowledgement numbers, refuses commands once the carrier ends
// or a final command (13, 25, 41, 53) was queued, accounts bytes and active
// time, hosts the session's bandwidth estimator, decides what happens when
// the last connection goes away and runs the end-session exchange. Queues,
// the send cache and the write loop are the stream carrier's
// (TcpCarrierBase).
//
// Threads: all state belongs to the session's strand, on which the carrier
// is created: the public operations post their Internal counterparts, and
// timers and transport completions are bound onto it. SendCmdNow,
// StartSending, EndSession, CmdEndSession, ReceiveCmdDisconnect and the flag
// getters are for code already on that strand. Only the byte totals are read
// from other threads (under a lock).
//
// Handlers: each completion and acknowledgement handler runs exactly once,
// posted to the I/O service with its error, never inside a call of the
// carrier (two rejections call them directly: code 6 for an ack handler of an
// unnumbered command, code 5 for a batch of which nothing was accepted).
// Handlers may drop the last outside reference to the carrier: every
// continuation holds it.
class Carrier : public std::enable_shared_from_this<Carrier>
{
public:
    using Handler = CompletionHandler;
    using BandwidthEstimatorFactory = std::function<std::unique_ptr<klhelper::CBandwidthEstimator>(
        const std::shared_ptr<Carrier>&, std::uint32_t packetSize, std::uint32_t overhead)>;

    enum TransportType : int
    {
        Type_Unknown = 0,
        Type_Tcp = 1,
        Type_Http = 2,
        Type_Udp = 3
    };

    static constexpr std::chrono::seconds kAckDelay{5};
    static constexpr std::chrono::seconds kShortReconnectWait{12};
    static constexpr std::chrono::seconds kLongReconnectWait{110};
    static constexpr std::uint32_t kShutdownTimeoutSeconds = 20;
    static constexpr std::size_t kParseDumpBytes = 256;
    static constexpr std::uint16_t kEndReasonSwitchedToUdp = 14;

    static std::wstring TypeToString(int type);

    virtual ~Carrier();
    Carrier(const Carrier&) = delete;
    Carrier& operator=(const Carrier&) = delete;

    // Installed once by the carrier factory before the carrier is used.
    void SetConnectionContainer(std::shared_ptr<ConnectionContainer> connections);
    const std::shared_ptr<ConnectionContainer>& GetConnections() const { return m_Connections; }

    // --- Sending. SendCmd takes the command over (it is left empty); the
    // second form copies it.
    void SendCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler);
    void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler);
    void SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                  Handler ackHandler);
    // On the strand: queue one command, or the range [first, last) of a
    // shared list with the handlers on the last accepted command.
    void SendCmdInternal(const std::shared_ptr<klhelper::CCommand>& command, Handler handler,
                         Handler ackHandler);
    void SendCmdsInternal(const std::shared_ptr<std::vector<klhelper::CCommand>>& commands,
                          std::size_t first, std::size_t last, Handler handler, Handler ackHandler);
    // On the strand: queue (at the front with pushFront) and start sending.
    bool SendCmdNow(const std::shared_ptr<klhelper::CCommand>& command, Handler handler,
                    Handler ackHandler, bool pushFront);
    void StartSending(bool onlyFirst);

    // --- Transport side.
    void ReceiveData(std::shared_ptr<ICmdBuffer> buffer);
    void AddConnection(const std::shared_ptr<IConnection>& connection, std::uint32_t readSize);
    void RemoveConnection(const std::shared_ptr<IConnection>& connection);
    void DetachAllConnections();
    void SetRemoteIP(std::uint32_t address);
    void SetReadSize(std::uint32_t size);
    std::size_t GetConnectionCount() const;

    // --- Session side.
    std::shared_ptr<RemoteSession> GetRemoteSession() const { return m_RemoteSession; }
    std::uint64_t GetLogID() const;
    std::uint32_t GetClientID() const;
    std::uint32_t GetRemoteIP() const { return m_RemoteIP; }
    bool SupportsCCmd2() const;
    bool SupportsEndSession() const;
    // The session may take a new connection of a reconnecting partner.
    bool CanReconnect() const;

    void StartBandwidthEstimation(BandwidthEstimatorFactory factory);
    void StopBandwidthEstimation();
    void ProcessBandwidthTestAnswer(const klhelper::CCommand& command);
    klhelper::CBandwidthEstimator* GetBandwidthEstimator() const
    {
        return m_BandwidthEstimator.get();
    }

    void StartActiveTimer(std::uint64_t nowMs);
    std::uint64_t StopActiveTimer(std::uint64_t nowMs);
    std::int32_t GetActiveTime() const { return m_ActiveTime; }
    std::uint64_t GetBytesReceived() const;
    std::uint64_t GetBytesSent() const;

    // --- Ending (any thread for EndCarrier; the rest on the strand).
    void EndCarrier(bool final, std::shared_ptr<IConnection> connection);
    void EndSession(std::uint32_t reason);
    void CmdEndSession(const klhelper::CCommand& command);
    void ReceiveCmdDisconnect();
    void SetShutdownGracefully() { ShutdownGracefully = true; }
    bool IsEndSessionStarted() const { return EndSessionStarted; }
    bool IsEndSessionSent() const { return EndSessionSent; }
    bool HasReceivedEndSession() const { return EndSessionReceived; }
    bool IsShutdownGracefully() const { return ShutdownGracefully; }
    bool IsEnding() const { return Ending; }
    bool IsFinalCommandQueued() const { return FinalCmdQueued; }
    std::uint32_t GetEndReason() const { return EndReason; }
    // A legacy partner switched to UDP: the deactivation state records it.
    void MarkDisconnectSwitchedToUdp() { m_DisconnectSwitchedToUdp = true; }
    // Fills a deactivation state of this carrier (also while it keeps
    // running) and hands it to the completion.
    void DeactivateCarrier(
        std::function<void(std::shared_ptr<CarrierDeactivationState>)> completion,
        std::shared_ptr<IConnection> connection);

    // --- Virtual operations.
    virtual bool SendBuffer(const std::shared_ptr<ICmdBuffer>& buffer, bool onlyFirst,
                            std::vector<Handler> handlers) = 0;
    virtual int GetType() const = 0;
    virtual std::uint32_t GetDeactivationInfo() const = 0;
    virtual void StartReading() = 0;
    virtual bool UseLongReconnectWait() const = 0;
    virtual CarrierType GetCarrierType() const = 0;
    virtual void ResendSendCache();
    virtual CarrierQueueStatistics GetQueueStatistics() const = 0;
    virtual void SendKeepAliveBeep() {}
    virtual bool Activate();
    virtual std::uint16_t GetMaxDatagramSize() const { return 0; }
    virtual void ProcessReconnectToSession(const klhelper::CCommand& command);
    virtual void ProcessReconnectToSessionAnswer(const klhelper::CCommand& command);
    virtual void StopTransport() = 0;
    virtual bool CanUseCCmd2() const { return true; }
    virtual bool CanUseEndSession() const = 0;
    virtual bool IsSendQueueEmpty() const = 0;
    virtual std::uint32_t GetCapacityTestPacketSize() const { return 1400; }
    virtual std::uint32_t GetCapacityTestOverhead() const { return 5; }
    virtual bool StartReconnect(const std::shared_ptr<IConnection>& connection);
    virtual void PrepareReconnectWait() {}
    virtual bool IsReconnecting() const { return false; }
    // The reconnect count for the session's statistics.
    virtual std::uint32_t GetTotalReconnectCount() const { return 0; }
    // Whether the carrier's heartbeat was lost (only UDP carriers keep one).
    virtual bool HasLostHeartbeat() const { return false; }

protected:
    Carrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand);

    virtual void SetHandlersOfLastCmd(Handler handler, Handler ackHandler) = 0;
    virtual bool QueueCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                          bool pushFront) = 0;
    // The same for a command that nobody else holds: the carrier may take
    // its payload instead of copying it.
    virtual bool QueueOwnedCmd(klhelper::CCommand& command, Handler handler, Handler ackHandler,
                               bool pushFront)
    {
        return QueueCmd(command, std::move(handler), std::move(ackHandler), pushFront);
    }
    virtual void HandleAckNumber(std::uint32_t ackNumber, std::uint32_t commandNumber,
                                 std::uint16_t type) = 0;
    virtual void HandleSendAckTimer(const boost::system::error_code& error);
    virtual void SendCompleteQueue(bool onlyFirst) = 0;
    virtual void ApplyHeaderFlags(klhelper::CCommand& command, const CCommandHeader& header) = 0;
    virtual void ProcessCommand(klhelper::CCommand& command, const CCommandHeader& header);
    virtual void OnCarrierRemoved() {}
    virtual std::shared_ptr<CarrierDeactivationState> CreateCarrierDeactivationState();
    virtual void FillOwnCarrierDeactivationState(
        const std::shared_ptr<CarrierDeactivationState>& state,
        const std::function<void(std::shared_ptr<CarrierDeactivationState>)>& completion,
        const std::shared_ptr<IConnection>& connection);
    virtual void HandleParseError(const boost::system::error_code& error);
    virtual void FailAllSendOperations() = 0;
    // The carrier ends and the session moves to `successor`: what was handed
    // to the transport fails here, the rest is left for the deactivation
    // state to carry on (and fails with the carrier if it is not).
    virtual void FailWrittenSendOperations() { FailAllSendOperations(); }
    // The same move: a stream carrier tells the partner, on its own stream,
    // that the session continues on `successor` (CMD_CARRIER_SWITCH, state 2).
    virtual void WriteSwitchedMarker(std::uint32_t /*successor*/) {}

    void ScheduleAck();
    void CancelAckTimer();
    void AddBytesSent(std::uint64_t count);
    void AddBytesReceived(std::uint64_t count);
    std::shared_ptr<Carrier> Self() { return shared_from_this(); }
    std::wstring SessionTypeText() const;

    std::shared_ptr<ConnectionContainer> m_Connections;
    CongestionControl m_CongestionControl;
    const std::shared_ptr<RemoteSession> m_RemoteSession;
    klhelper::IOStrand& m_Strand;
    std::uint32_t LastCmdReceived = 0;
    std::uint32_t LastCmdSent = 0;
    std::uint32_t LastAckSent = 0;
    std::uint32_t LastAckReceived = 0;
    bool Ending = false;
    TransportTimer m_AckTimer;
    bool AckTimerPending = false;
    bool Sending = false;
    CCommandStreamParser m_Parser;
    std::uint32_t m_DiscardedReceived = 0;
    std::uint32_t m_DiscardedWhileEnding = 0;
    std::uint32_t m_DiscardedAfterFinal = 0;
    std::uint16_t FinalCmdType = 0;
    bool FinalCmdQueued = false;
    std::uint32_t EndReason = 0;
    std::uint32_t m_RemoteIP = 0;
    bool EndSessionSent = false;
    bool EndSessionReceived = false;
    bool ShutdownGracefully = false;
    bool m_LastCmdSentFlag = false;
    bool FinalAckWasSent = false;
    bool FinalCmdWasAcknowledged = false;
    bool EndSessionStarted = false;
    TransportTimer m_ShutdownTimer;

private:
    // `owned`: the same command when the caller is its only holder.
    bool SendCmdHelper(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                       bool pushFront, klhelper::CCommand* owned = nullptr);
    void ReceiveCCommandInternal(const std::shared_ptr<ICmdBuffer>& buffer);
    void LastConnectionRemoved(const std::shared_ptr<IConnection>& connection);
    void LastConnectionRemovedTimerHandler(const boost::system::error_code& error);
    void SetRemoteIPInternal(std::uint32_t address);
    void ArmBandwidthEstimatorTimer();
    void HandleBandwidthEstimatorTimer(const boost::system::error_code& error);
    void EndCarrierInternal(bool final, const std::shared_ptr<IConnection>& connection);
    void HandleFinalCmdWritten(const boost::system::error_code& error, bool final);
    void HandleFinalAckWritten(const boost::system::error_code& error);
    void HandleFinalCmdAcknowledged(const boost::system::error_code& error);
    void TryFinishGracefully();
    // Both ends sent their final command: acknowledge the partner's.
    void AnswerPartnersFinalCommand();
    void HandleShutdownTimer(const boost::system::error_code& error, bool final,
                             std::uint32_t reason);
    void SendFinalCommand(std::uint16_t type, const void* payload, std::uint32_t length,
                          Handler handler, Handler ackHandler);
    // A completion bound weakly to this carrier and run on its strand.
    Handler OnStrand(std::function<void(Carrier&, const boost::system::error_code&)> step);
    Handler FinalWrittenHandler(bool final);
    // The final command EndSession sends for the reason and what the partner
    // supports; true when the shutdown timer's expiry ends the carrier for good.
    bool SendEndingCommand(std::uint32_t reason);
    bool SendSwitchedToUdpEnding(bool ccmd2, const Handler& ackWritten,
                                 const Handler& acknowledged);

    mutable std::mutex m_BytesMutex;
    std::uint64_t m_BytesReceived = 0;
    std::uint64_t m_BytesSent = 0;
    std::unique_ptr<klhelper::CBandwidthEstimator> m_BandwidthEstimator;
    TransportTimer m_BandwidthEstimatorTimer;
    std::int32_t m_ActiveTime = 0;
    std::uint64_t m_ActiveSince = 0;
    bool m_ActiveTimerRunning = false;
    bool m_DisconnectSwitchedToUdp = false;
};

}  // namespace klasiolib

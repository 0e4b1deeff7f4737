#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/io/IOStrand.h"
#include "transport/base/PostCompletion.h"
#include "transport/carriers/CarrierActivators.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierReceiveOrder.h"
#include "transport/sessions/IRemoteSender.h"
#include "transport/sessions/RemoteSessionFactories.h"
#include "transport/sessions/SessionTypes.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class Carrier;
class CarrierDeactivationState;
class CarrierProducerContainer;
class IConnection;
class IProcessCommandHandler;

// One logical conversation with one peer (the keep-alive server, a master,
// a router or a partner), which outlives its transports: its carriers (one
// per CarrierType, in the CarrierContainer, which also switches between
// them), the producers of further carriers, and the command handler that
// interprets what arrives. Registered in the RemoteSessionManager from its
// creation until its last active carrier is removed.
//
// Sending: a command or a list goes to the carrier that the type or selector
// names (1003 picks 1004 for commands with piece flag 4, else 1000; a list
// is split into the two groups, the completion handler going with the group
// that holds the last command and the acknowledgement handler only with the
// group for the current carrier). Without a carrier both handlers get
// AsioLib 15 "Carrier missing"; during a carrier switch the request waits in
// the session and is sent, in order, when the switch completed. Requests
// still waiting when the session is destroyed complete with AsioLib 1.
//
// Threads: all work runs on the session's strand, where its carriers,
// container, producers and handler run too. SendCmd and SendCmds dispatch
// onto it (on the strand they send before returning); PostCmd and PostCmds,
// EndSession, EndAllCarriers, RemoveCarrier and RequestNewCarrier always
// queue; ResumeSending runs at once on the strand. Identity and statistics getters may be called
// from any thread: type, client ID and feature flags are atomic, the session
// ID pair and the identify record are guarded by the session lock, the
// carriers by the container's lock. Posted work holds the session. Lock
// order: the manager's lock may be held while the session lock is taken,
// never the other way round.
class RemoteSession : public IRemoteSender, public std::enable_shared_from_this<RemoteSession>
{
public:
    using Handler = CompletionHandler;

    static constexpr std::uint32_t kRoutingReadSize = 65536;
    static constexpr std::uint32_t kIncomingKeepAliveReadSize = 1024;
    static constexpr std::uint32_t kDefaultReadSize = 8192;
    // Mismatching reconnect requests after which the session takes no more:
    // the random part is only 16 bits, so guessing must not be unlimited.
    static constexpr std::uint32_t kMaxReconnectMismatches = 8;

    // An outgoing session of the type with its first carrier for the
    // connection; an incoming one without type. Register the session. Throws
    // klhelper::CException for a connection kind without carrier.
    static std::shared_ptr<RemoteSession> CreateRemoteSession(
        const std::shared_ptr<IConnection>& connection, SessionType type,
        const RemoteSessionFactories& factories);
    static std::shared_ptr<RemoteSession> CreateRemoteSession(
        const std::shared_ptr<IConnection>& connection, const IncomingSessionFactories& factories);

    ~RemoteSession() override;
    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    // --- Identity.
    std::uint64_t GetObjectNumber() const override { return m_ObjectNumber; }
    std::uint32_t GetClientID() const { return m_ClientID.load(); }
    // Accepted when not 0 and the stored ID is 0 or the same.
    void setClientID(std::uint32_t clientID);
    SessionType GetSessionType() const { return m_SessionType.load(); }
    // Accepted once, and not for type 0.
    void setSessionType(SessionType type);
    SessionDirection GetDirection() const { return m_Direction; }
    // The session ID in bits 0-31 and its random part in bits 32-47.
    std::uint64_t GetSessionID() const;
    void SetSessionID(std::uint32_t sessionID, std::uint16_t randomPart);
    // Gives the session an ID (eight decimal digits) when it has none.
    std::uint64_t CreateSessionID();
    std::uint32_t GetReadBufferSize() const;
    void SetRemoteIP(std::uint32_t address);
    void SetSupportsEndSession(bool supports) { m_SupportsEndSession.store(supports); }
    bool SupportsEndSession() const { return m_SupportsEndSession.load(); }
    void SetFeatureFlags(std::uint32_t flags) { m_FeatureFlags.store(flags); }
    void AddFeatureFlags(std::uint32_t flags) { m_FeatureFlags.fetch_or(flags); }
    bool HasFeatureFlag(std::uint32_t mask) const { return (m_FeatureFlags.load() & mask) != 0; }
    void SetIdentifyRecord(const IdentifyRecord& record);
    IdentifyRecord GetIdentifyRecord() const;
    // Checks the random part of a reconnect request for this session. A
    // mismatch is counted; after kMaxReconnectMismatches of them every
    // request is refused. Any thread.
    bool AcceptReconnectRequest(std::uint16_t randomPart);
    bool TransfersCommandFlags() const { return true; }
    bool AllowsUdpToRouter() const { return true; }

    klhelper::IOStrand& GetStrand() { return m_Strand; }
    IProcessCommandHandler& GetHandler() { return *m_Handler; }
    CarrierContainer& GetCarrierContainer() { return m_Carriers; }
    CarrierProducerContainer& GetProducers() { return *m_Producers; }

    // --- Carriers.
    // The carrier in a slot (none for selectors).
    std::shared_ptr<Carrier> GetCarrier(std::uint32_t carrierType) const;
    // A slot or a selector; none during a switch.
    std::shared_ptr<Carrier> FindCarrier(std::uint32_t typeOrSelector);
    bool HasActiveCarrier(std::uint32_t carrierType) const;
    std::uint32_t GetCurrentCarrierType() const;
    // 1 TCP, 2 HTTP for the Router carrier; 0 without one.
    int GetDefaultCarrierType() const;
    bool IsDefaultCarrierEnding() const;
    bool AreAllCarriersEnding() const;
    std::shared_ptr<CarrierDeactivationState> GetDeactivationState(std::uint32_t carrierType) const;
    // Posted: asks the producers for a carrier of the type.
    void RequestNewCarrier(std::uint32_t carrierType, bool onOwnInitiative);
    // The same on the strand.
    void RequestNewCarrierInternal(std::uint32_t carrierType, bool onOwnInitiative);
    // On the strand: adds a produced carrier and runs the activator on it.
    void AddRequestedCarrier(std::uint32_t carrierType, const std::shared_ptr<Carrier>& carrier,
                             const CarrierActivator& activator);
    void SwitchToDefaultCarrier(CarrierContainer::SwitchCallback callback);
    void ForceDefaultCarrier();
    void SetAllowedCarrierType(std::uint32_t carrierType);
    void ProcessCarrierSwitch(const tCarrierSwitch& message);
    void ProcessRemoteDeactivationState(const klhelper::CCommand& command,
                                        std::uint32_t carrierType);
    void ProcessProducerCommand(const klhelper::CCommand& command);
    void ProcessDisconnectSwitchedToUdp();
    // Posted by an ended carrier: see the lifecycle above.
    void RemoveCarrier(CarrierType carrierType, std::shared_ptr<CarrierDeactivationState> state,
                       bool gracefully);
    // Called by the container when a switch completed: the sends that waited
    // go out now (at once on the strand, else posted).
    void ResumeSending();
    // Puts a carrier into its slot (the session's first carrier).
    void AddCarrier(const std::shared_ptr<Carrier>& carrier);

    // --- Values for the session statistics (any thread, never throw).
    // The carrier's remote address, else the kept state's, else 0.
    std::uint32_t GetRemoteIP(std::uint32_t carrierType) const;
    std::uint32_t GetEndReason(std::uint32_t carrierType) const;
    bool HadEndReason(std::uint32_t reason) const;
    std::size_t GetConnectionCount() const;
    std::uint64_t GetBytesReceived() const;
    std::uint64_t GetBytesSent() const;
    std::uint32_t GetCurrentMaxPacketSize() const;
    std::optional<std::uint32_t> GetCarrierProtocol(std::uint32_t selector) const;
    std::uint32_t GetActiveSeconds(std::uint32_t carrierType) const;
    int GetUdpToPartnerReRequestCount() const;
    int GetUdpToRouterState() const;
    // The UdpToPartner carrier lost its heartbeat; without one, whether
    // the kept state recorded a lost heartbeat.
    bool HasUdpToPartnerLostHeartbeat() const;
    // The passive flag that the last UdpToPartner carrier's kept state
    // recorded; false when nothing is kept.
    bool WasUdpToPartnerPassive() const;
    std::uint32_t GetRouterReconnectCount() const;
    bool HasRouterCarrierEnded() const;

    // --- Sending: failures reach the handlers.
    void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType) override;
    void SendCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType);
    void SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                  Handler ackHandler, std::uint32_t carrierType);
    void SendCmds(std::vector<klhelper::CCommand>&& commands, Handler handler, Handler ackHandler,
                  std::uint32_t carrierType);
    // The carriers frame and keep what they send: each shared packet is
    // copied once, here.
    void SendSharedCmds(const std::vector<SharedCommand>& commands, Handler handler,
                        Handler ackHandler, std::uint32_t carrierType) override;
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType) override;
    void PostCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType);
    void PostCmds(std::vector<klhelper::CCommand>&& commands, Handler handler, Handler ackHandler,
                  std::uint32_t carrierType);
    std::size_t GetPendingSendCount() const { return m_PendingSends.size(); }

    // --- Received commands, on the strand.
    // What a carrier read from its transport: ordered across a move to a new
    // UDP carrier (CarrierReceiveOrder), then processed.
    void ReceiveFromCarrier(klhelper::CCommand& command, CarrierType carrierType);
    void ProcessCommand(klhelper::CCommand& command, CarrierType carrierType);

    // --- Ending.
    // Posted: every active carrier ends with the reason.
    void EndSession(std::uint32_t reason) override;
    // Posted: every active carrier ends at once.
    void EndAllCarriers(bool gracefully);

protected:
    RemoteSession(SessionDirection direction, const RemoteSessionFactories& factories);

private:
    using CommandPtr = std::shared_ptr<klhelper::CCommand>;
    using CommandsPtr = std::shared_ptr<std::vector<klhelper::CCommand>>;

    // A send that met a carrier switch: one command, or the range of a list
    // that one send call took, with its handlers and the selector it asked for.
    struct PendingSend
    {
        CommandPtr command;
        CommandsPtr commands;
        std::size_t first = 0;
        std::size_t last = 0;
        Handler handler;
        Handler ackHandler;
        std::uint32_t selector = 0;
    };

    static std::shared_ptr<RemoteSession> Create(const std::shared_ptr<IConnection>& connection,
                                                 SessionDirection direction, SessionType type,
                                                 const RemoteSessionFactories& factories);
    void DispatchOrPost(bool dispatch, std::function<void()> work);
    // One command to SendCmdInternal on the strand: at once when the caller
    // runs there and `dispatch` is set, else queued.
    void QueueCmd(bool dispatch, klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                  std::uint32_t carrierType);
    void SendCmdInternal(const CommandPtr& command, Handler handler, Handler ackHandler,
                         std::uint32_t carrierType);
    void SendCmdsInternal(const CommandsPtr& commands, Handler handler, Handler ackHandler,
                          std::uint32_t carrierType);
    void SendCmdsToCarrier(const CommandsPtr& commands, std::size_t first, std::size_t last,
                           std::uint32_t selector, Handler handler, Handler ackHandler);
    void HandleMissingCarrier(std::uint32_t selector, Handler& handler, Handler& ackHandler);
    void ResumeSendingInternal();
    void RemoveCarrierInternal(CarrierType carrierType,
                               const std::shared_ptr<CarrierDeactivationState>& state,
                               bool gracefully);
    void HandleLastCarrierRemoved(const std::shared_ptr<Carrier>& removed, bool gracefully);
    // A new UdpToPartner carrier: order its deliveries behind the Router stream.
    void OrderBehindRouter(std::uint32_t carrierType, const std::shared_ptr<Carrier>& carrier);

    // Declared first: the container's timers run on it.
    klhelper::IOStrand m_Strand;
    std::deque<PendingSend> m_PendingSends;
    CarrierContainer m_Carriers;
    std::atomic<std::uint32_t> m_ClientID{0};
    mutable std::mutex m_Lock;
    std::uint32_t m_SessionID = 0;
    std::uint16_t m_SessionIDRandom = 0;
    IdentifyRecord m_IdentifyRecord;
    std::atomic<SessionType> m_SessionType{SessionType::SessionType_Unknown};
    const SessionDirection m_Direction;
    std::atomic<std::uint32_t> m_FeatureFlags{0};
    std::atomic<bool> m_SupportsEndSession{false};
    std::atomic<std::uint32_t> m_ReconnectMismatches{0};
    const std::uint64_t m_ObjectNumber;
    bool m_Ended = false;
    std::unique_ptr<IProcessCommandHandler> m_Handler;
    std::unique_ptr<CarrierProducerContainer> m_Producers;
    CarrierReceiveOrder m_ReceiveOrder;
};

}  // namespace klasiolib

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/io/IOStrand.h"
#include "transport/base/PostCompletion.h"
#include "transport/sessions/RemoteSessionFactories.h"
#include "transport/sessions/SessionTypes.h"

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

// The partner's CMD_IDENTIFY record: eight u32 fields.
struct IdentifyRecord
{
    std::array<std::uint32_t, 8> fields{};
    std::uint32_t GetMajorVersion() const { return fields[3]; }
    std::uint32_t GetMinorVersion() const { return fields[4]; }
};

// One logical conversation with one peer, which outlives its transports: it
// keeps its carriers by slot (so far the Router slot of the stream carriers),
// the deactivation state of each emptied slot, and the command handler that
// interprets what arrives. Registered in the RemoteSessionManager until its
// last carrier is removed.
//
// This is the part of the session that connections and carriers use; carrier
// switching, producers, pending sends during a switch and the UDP slots come
// with the session layer.
//
// Threads: all work runs on the session's strand, on which its carriers and
// handler run too; SendCmd and SendCmds dispatch onto it, PostCmd always
// queues, EndSession, EndAllCarriers and RemoveCarrier post. Identity getters
// may be called from any thread (the session ID pair under a lock, the other
// fields written on the strand and read without one, as the transport does).
// Posted work holds the session.
class RemoteSession : public std::enable_shared_from_this<RemoteSession>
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

    virtual ~RemoteSession();
    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    // --- Identity.
    virtual std::uint64_t GetObjectNumber() const { return m_ObjectNumber; }
    std::uint32_t GetClientID() const { return m_ClientID.load(); }
    void setClientID(std::uint32_t clientID);
    SessionType GetSessionType() const { return m_SessionType.load(); }
    void setSessionType(SessionType type);
    SessionDirection GetDirection() const { return m_Direction; }
    // The session ID in bits 0-31 and its random part in bits 32-47.
    std::uint64_t GetSessionID() const;
    void SetSessionID(std::uint32_t sessionID, std::uint16_t randomPart);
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

    klhelper::IOStrand& GetStrand() { return m_Strand; }
    IProcessCommandHandler& GetHandler() { return *m_Handler; }

    // --- Carriers (any thread; the slots are guarded by a lock).
    std::shared_ptr<Carrier> GetCarrier(std::uint32_t carrierType) const;
    // A slot or a selector; selectors resolve to the current carrier.
    std::shared_ptr<Carrier> FindCarrier(std::uint32_t typeOrSelector) const;
    // 1 TCP, 2 HTTP for the Router carrier; 0 without one.
    int GetDefaultCarrierType() const;
    bool IsDefaultCarrierEnding() const;
    std::shared_ptr<CarrierDeactivationState> GetDeactivationState(std::uint32_t carrierType) const;
    // The carrier's remote address, else the kept state's, else 0.
    std::uint32_t GetRemoteIP(std::uint32_t carrierType) const;
    std::size_t GetConnectionCount() const;

    // --- Sending: failures reach the handlers (AsioLib 15 without carrier).
    virtual void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                         std::uint32_t carrierType);
    void SendCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType);
    virtual void SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                          Handler ackHandler, std::uint32_t carrierType);
    virtual void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                         std::uint32_t carrierType);

    // --- Received commands, on the strand.
    void ProcessCommand(klhelper::CCommand& command, CarrierType carrierType);

    // --- Ending.
    virtual void EndSession(std::uint32_t reason);
    void EndAllCarriers(bool gracefully);
    // Posted by an ended carrier: its slot is emptied and its state kept;
    // without active carriers the session ends and leaves the manager.
    void RemoveCarrier(CarrierType carrierType, std::shared_ptr<CarrierDeactivationState> state,
                       bool gracefully);

    // Puts a carrier into its slot (the carrier factory's first carrier).
    void AddCarrier(const std::shared_ptr<Carrier>& carrier);

protected:
    RemoteSession(SessionDirection direction, const RemoteSessionFactories& factories);

private:
    static std::shared_ptr<RemoteSession> Create(const std::shared_ptr<IConnection>& connection,
                                                 SessionDirection direction, SessionType type,
                                                 const RemoteSessionFactories& factories);
    void SendCmdInternal(const std::shared_ptr<klhelper::CCommand>& command, Handler handler,
                         Handler ackHandler, std::uint32_t carrierType);
    void SendCmdsInternal(const std::shared_ptr<std::vector<klhelper::CCommand>>& commands,
                          Handler handler, Handler ackHandler, std::uint32_t carrierType);
    void HandleMissingCarrier(std::uint32_t selector, Handler& handler, Handler& ackHandler);
    void RemoveCarrierInternal(CarrierType carrierType,
                               const std::shared_ptr<CarrierDeactivationState>& state,
                               bool gracefully);
    std::vector<std::shared_ptr<Carrier>> GetActiveCarriers() const;

    klhelper::IOStrand m_Strand;
    std::atomic<std::uint32_t> m_ClientID{0};
    mutable std::mutex m_SessionIDMutex;
    std::uint32_t m_SessionID = 0;
    std::uint16_t m_SessionIDRandom = 0;
    std::atomic<SessionType> m_SessionType{SessionType::SessionType_Unknown};
    const SessionDirection m_Direction;
    mutable std::mutex m_IdentifyMutex;
    IdentifyRecord m_IdentifyRecord;
    std::atomic<std::uint32_t> m_FeatureFlags{0};
    std::atomic<bool> m_SupportsEndSession{false};
    std::atomic<std::uint32_t> m_ReconnectMismatches{0};
    const std::uint64_t m_ObjectNumber;
    mutable std::mutex m_CarriersMutex;
    std::array<std::shared_ptr<Carrier>, 4> m_Carriers;
    std::array<std::shared_ptr<CarrierDeactivationState>, 4> m_States;
    bool m_Ended = false;
    std::unique_ptr<IProcessCommandHandler> m_Handler;
    std::unique_ptr<CarrierProducerContainer> m_Producers;
};

}  // namespace klasiolib

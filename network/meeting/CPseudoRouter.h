#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/wire/CCommand.h"
#include "network/meeting/CMeetingControl.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klnetwork
{

class CPseudoSender;
class CStreamSendHandler;

// The meeting control of a meeting that this machine routes itself. Its two
// participants' sessions are the two pseudo senders of its router: the
// loopback sender stands for this machine's own client, the relay sender for
// the network side (the partner).
//
// Threads: as its base.
class CPseudoRoutingSession : public klasiolib::CMeetingControl
{
public:
    CPseudoRoutingSession(klasiolib::MeetingControlMode mode, std::uint32_t ownerId,
                          std::shared_ptr<klasiolib::IStreamWriterFactory> writerFactory,
                          std::shared_ptr<klasiolib::IStreamReaderFactory> readerFactory,
                          std::shared_ptr<klasiolib::IParticipantRouterFactory> routerFactory,
                          std::shared_ptr<klasiolib::CPriorizedCommandFactory> commandFactory,
                          std::uint32_t meetingKind, std::shared_ptr<CPseudoSender> loopback,
                          std::shared_ptr<CPseudoSender> relay);

    std::wstring GetConnectionInfo(
        const std::shared_ptr<klasiolib::IRemoteSender>& sender) override;
    // Tells the network side who organizes the meeting now, and whether
    // that is this machine's own user.
    void OnOrganizerAppointed(
        const std::shared_ptr<klasiolib::CParticipantRouter>& router) override;

private:
    const std::shared_ptr<CPseudoSender> m_loopback;
    const std::shared_ptr<CPseudoSender> m_relay;
};

// The router of a meeting that this machine runs without a router server:
// once started, every meeting command and data-stream packet of the session,
// this side's as the partner's, goes through its meeting control, which
// answers the registrations, subscriptions and participants and hands each
// packet to the stream's subscribers.
//
// Until it is started it holds every command back, in arrival order (up to
// kMaxHeldBytes and kMaxHeldCommands; beyond, commands are dropped), and it
// is active: the partner may join before this side has decided to run the
// meeting, and its join must reach the meeting control. This side's own
// commands also go to the network at once, with their handlers, so that
// they reach a partner that routes the meeting itself. `Start` runs the held
// commands through the meeting control, without their handlers.
//
// When a router server asks for the meeting (through the commit handler
// that `Start` gives the routing session), the routing session is handed
// over: the session's carrier is pinned to the router's, the meeting's
// state is replayed to the router through the relay sender, and from then
// on the router is no longer active.
//
// Threads: any. The routing session is exchanged under a mutex, the held
// commands and the end of holding under another; the senders are fixed at
// construction. What reaches this side's client is posted to the I/O worker,
// so that the client never runs inside the meeting control's lock and may
// send again at once.
class CPseudoRouter : public std::enable_shared_from_this<CPseudoRouter>
{
public:
    using Completion = std::function<void(const boost::system::error_code&)>;
    using LoopbackSender = std::function<void(const klhelper::CCommand&)>;
    using RelaySender =
        std::function<void(const klhelper::CCommand&, Completion sent, Completion acknowledged)>;
    // Ends the network session with a reason; the connection description
    // of the session for the meeting's statistics.
    using SessionEnder = std::function<void(std::uint32_t reason)>;
    using ConnectionInfo = std::function<std::wstring()>;
    // Pins the session to its router carrier (type 1). Returns false when
    // that one is in use already or there is no session; otherwise it
    // switches to it and calls `switched` with the switch's success.
    using CarrierPin = std::function<bool(std::function<void(bool succeeded)> switched)>;

    // The bound of the held commands, the packet cache's: until this side
    // decides, the partner could otherwise fill the memory with commands
    // that nobody may ever run.
    static constexpr std::size_t kMaxHeldBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxHeldCommands = 10000;

    CPseudoRouter(std::uint64_t logNumber, LoopbackSender loopback, RelaySender relay,
                  SessionEnder endSession = {}, ConnectionInfo connectionInfo = {},
                  CarrierPin pinCarrier = {});
    ~CPseudoRouter();

    // While it holds commands back, and while the routing session runs the
    // meeting (not handed over).
    bool IsActive() const;
    // Creates the routing session in ModeActive with its commit handler,
    // replacing an earlier one (whose stream IDs the new one continues),
    // and runs the held commands through it. The router must be held by a
    // shared pointer (else std::bad_weak_ptr).
    void Start(std::uint32_t ownerId, std::uint32_t meetingKind);
    // The session will not run this meeting: holding ends, and the
    // partner's commands held so far are handed back, in arrival order, for
    // this side's client (they were meant for it). This side's own held
    // commands went to the network already and are dropped.
    std::vector<klhelper::CCommand> StopHolding();

    // A command of this side's client.
    void SendFromLocal(const klhelper::CCommand& command, Completion sent, Completion acknowledged);
    // A command from the network.
    void ReceiveFromRemote(const klhelper::CCommand& command);

    std::shared_ptr<CPseudoRoutingSession> GetPseudoRoutingSession() const;

    // The router server asked for the meeting (the routing session is
    // handed over already): pins the carrier, then sends the state.
    void HandOverToRouter();
    // Replays the meeting's state to the router; `carrierSwitched` false
    // when pinning the carrier failed (the state goes all the same).
    void SendConfigToRouter(bool carrierSwitched);
    // The router confirmed that it has the meeting.
    void MeetingControlSent();
    // From now on nothing reaches this side's client, and no delivery runs
    // once this returned (unless on the calling thread itself). The
    // destructor closes too.
    void Close();

private:
    // What the meeting control sends to this side's client is posted and
    // runs only while the router is open.
    struct LoopbackGate
    {
        explicit LoopbackGate(LoopbackSender deliver) : sender(std::move(deliver)) {}
        void Deliver(const klhelper::CCommand& command);
        void Close();
        std::recursive_mutex mutex;
        LoopbackSender sender;
    };

    struct HeldCommand
    {
        klhelper::CCommand command;
        std::shared_ptr<CPseudoSender> sender;
    };

    // Holds the command while holding lasts (this side's own also goes to
    // the network), else runs it.
    void QueueOrExecute(const klhelper::CCommand& command,
                        const std::shared_ptr<CPseudoSender>& sender, Completion sent,
                        Completion acknowledged);
    // Runs the held commands in arrival order, those that arrive meanwhile
    // too, then ends holding.
    void FlushQueue();
    void ExecuteCommand(const klhelper::CCommand& command,
                        const std::shared_ptr<CPseudoSender>& sender, Completion sent,
                        Completion acknowledged);

    const std::uint64_t m_logNumber;
    const std::shared_ptr<LoopbackGate> m_gate;
    const std::shared_ptr<CPseudoSender> m_loopback;
    const std::shared_ptr<CPseudoSender> m_relay;
    const CarrierPin m_pinCarrier;
    mutable std::mutex m_mutex;
    std::shared_ptr<CPseudoRoutingSession> m_session;
    // The routing session owns it.
    std::weak_ptr<CStreamSendHandler> m_commitHandler;
    // Read without the lock first; tested again under it.
    std::atomic<bool> m_queuing{true};
    std::mutex m_queueMutex;
    std::vector<HeldCommand> m_queue;
    std::size_t m_heldBytes = 0;
    // A run of drops is logged once.
    bool m_dropping = false;
};

}  // namespace klnetwork

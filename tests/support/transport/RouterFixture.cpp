/*
 * Plays the router for transport tests, on two ways in that share one State. Chunks from the
 * keep-alive server enter through TakeChunk, which offers them in turn to the scripted remote
 * client, the router-time answer, the served and hosted machines and the connected clients, and
 * otherwise reports no route if asked to. Routing sessions get a RouterOwnHandler each, which
 * records commands, pairs a caller with a waiting session by connection number and relays between
 * the two. State is held by shared pointer because sessions may outlive the fixture. Its mutex is
 * released before observers, answer functions, sessions or the server are called, since these may
 * come back into the fixture.
 */
#include "tests/support/transport/RouterFixture.h"

#include <optional>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/Polling.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/support/transport/RouterMeetingsFixture.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/IConnection.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"

namespace kltest
{

// Shared by the session handlers, the chunk routing and the test's getters. Handlers own it
// jointly with the fixture; a hosted machine's pending acknowledgement holds it weakly.
struct RouterFixture::State
{
    // Guards the fields below except owner, which has ownerMutex. It is not recursive, so code
    // that holds it must not call anything that may lock it again.
    mutable std::mutex mutex;
    RemoteAnswer answer = RemoteAnswer::AckWithReply;
    klhelper::BCommand reply;
    klhelper::RouterCmd reassembly;
    std::vector<Completed> completed;
    std::vector<Control> control;
    std::size_t noRouteReports = 0;
    std::size_t forwarded = 0;
    std::function<void(const klhelper::tRouterCmd&, const klhelper::CCommand&)> forwardObserver;
    std::vector<RoutingCommand> routing;
    std::vector<std::uint32_t> endReasons;
    // Pairing of a caller with the called machine's waiting session, by
    // connection number: each side's identification, its partner once paired.
    RouterFixture::CalledMachine calledMachine;
    // Keyed by the number ConnectionNumber reads. A later request with the same number replaces
    // the earlier caller, and the weak pointer does not keep a caller's session alive that has
    // gone meanwhile.
    std::map<std::uint32_t, std::weak_ptr<klasiolib::RemoteSession>> callers;
    // The latest CMD_IDENTIFY of each session, whole, because PairWith sends it on to the partner.
    // The key is the session's address, so EndPartner erases the entry: a later session may get
    // the same address.
    std::map<const klasiolib::RemoteSession*, klhelper::CCommand> identifications;
    // A pair has two entries, one for each direction, so that either side finds the other by its
    // own address.
    std::map<const klasiolib::RemoteSession*, std::weak_ptr<klasiolib::RemoteSession>> partners;
    std::optional<std::wstring> routerTime;
    std::function<std::wstring()> routerTimeSource;
    std::size_t routerTimeRequests = 0;
    std::map<std::uint32_t, RouterFixture::ServedMachine> served;
    // By (target, sender).
    std::map<std::pair<std::uint32_t, std::uint32_t>, klhelper::RouterCmd> servedReassembly;
    std::shared_ptr<RouterUdpFixture> udp;
    // Keyed by the carrier a command arrived over, not the one it leaves by.
    std::map<std::uint32_t, RouterFixture::Relayed> relayed;
    std::shared_ptr<RouterMeetingsFixture> meetings;
    std::map<std::uint32_t, RouterFixture::HostedReceiver> hosted;
    // By (target, sender).
    std::map<std::pair<std::uint32_t, std::uint32_t>, klhelper::RouterCmd> hostedReassembly;
    // The fixture while it lives, for the hosted machines' acknowledgements
    // that complete later; recursive, as a delivery to a hosted machine may
    // complete another acknowledgement at once.
    std::recursive_mutex ownerMutex;
    // Guarded by ownerMutex once the fixture is running; null from the destructor on.
    RouterFixture* owner = nullptr;
};

namespace
{
constexpr std::uint8_t kControlClass = klasiolib::kRouterControlCommandClass;
// Fills the timeout parameter in the calls whose reply handler is null, so no reply in this
// process depends on its length.
constexpr auto kNoAckTimeout = std::chrono::seconds(12);
// Class and type together mark a time request, and the reply carries the same pair.
constexpr std::uint8_t kRouterTimeClass = 11;
constexpr std::uint8_t kRouterTimeType = 3;

// Records what the machine's routing sessions send; the identification is
// also answered the base's way (the session ID that enables CMD_ENDSESSION).
class RouterOwnHandler : public klasiolib::IProcessCommandHandler
{
public:
    using State = RouterFixture::State;

    // The state is shared: a session may outlive the fixture.
    RouterOwnHandler(klasiolib::RemoteSession& session, std::shared_ptr<State> owner)
        : IProcessCommandHandler(session), m_Owner(std::move(owner))
    {
    }
    // Serves as an identity only: the fixture's session filter compares it with the address of its
    // own state, which tells its handlers from those of another fixture in the same process.
    const void* GetOwner() const { return m_Owner.get(); }

    // The order of the branches matters: a meeting gets its commands before the pair logic sees
    // them, the router's own commands come next, and what is left goes to the partner.
    void ProcessGatewayCommand(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                               const AckPtr& ack) override
    {
        // Recorded before anything is answered, so a test that has seen an effect of the command
        // also finds it in GetRoutingCommands.
        Record(command);
        const std::uint16_t type = command.GetCommandType();
        // A reconnect request is the transport's own: it moves this new
        // connection under the session it names, and is not the partner's.
        const bool transports = type == klhelper::CMD_RECONNECT_TO_SESSION;
        // The base class handles these four, and the branches below still run for them: the
        // identification is also stored for pairing, the other three are kept from the partner by
        // the last condition.
        if (type == klhelper::CMD_IDENTIFY || type == klhelper::CMD_ENDSESSION ||
            type == klhelper::CMD_DISCONNECT || transports)
        {
            IProcessCommandHandler::ProcessGatewayCommand(command, carrierType, ack);
        }
        // Taken once, so that one command is judged against the same meetings fixture throughout,
        // even if HostMeetings replaces it meanwhile.
        const auto meetings = Meetings();
        if (type == klhelper::CMD_IDENTIFY)
        {
            {
                std::lock_guard<std::mutex> lock(m_Owner->mutex);
                m_Owner->identifications[&GetRemoteSession()] = command;
            }
            // The first four bytes are read as a little-endian number, so a shorter identification
            // is stored but not passed to the meetings.
            if (meetings && command.GetLength() >= 4)
            {
                meetings->Identified(GetRemoteSession(), klhelper::ReadLE32(command.GetData()));
            }
        }
        else if (meetings && meetings->Take(GetRemoteSession(), command))
        {
            // The meeting's, routed by its meeting control.
        }
        else if (type == klhelper::CMD_KEEPALIVEBEEP && meetings &&
                 meetings->InRoutedMeeting(GetRemoteSession()))
        {
            // A meeting's session has no partner to hear its beep: the
            // router answers it.
            ReceiveKeepAliveBeep(carrierType);
        }
        else if (type == klhelper::CMD_REQUESTCONNECT && meetings)
        {
            // Join has three outcomes: false leaves the request an ordinary call; true with a host
            // pairs this session with that host; true without a host needs nothing more here.
            std::shared_ptr<klasiolib::RemoteSession> host;
            if (!meetings->Join(GetRemoteSession(), command, &host))
            {
                Called(command);
            }
            else if (host)
            {
                PairWith(host);
            }
        }
        else if (type == klhelper::CMD_REQUEST_UDP_TO_ROUTER)
        {
            // With no UDP fixture enabled the request is only recorded.
            if (const auto udp = Udp())
            {
                udp->TakeCommand(GetRemoteSession(), command);
            }
        }
        else if (type == klhelper::CMD_REQUESTCONNECT)
        {
            Called(command);
        }
        else if (type == klhelper::CMD_CONNECTTOWAITINGTHREAD)
        {
            Pair(command);
        }
        else if (type == klhelper::CMD_BANDWIDTH_TEST &&
                 carrierType == klasiolib::CarrierType_UdpToRouter)
        {
            // A UDP carrier to the router measures the path to the router,
            // where it ends: not the partner's to hear.
        }
        else if (type != klhelper::CMD_SESSIONMODE && type != klhelper::CMD_DISCONNECT &&
                 type != klhelper::CMD_ENDSESSION && !transports)
        {
            // The end of a session is not relayed as a command: the partner hears it through
            // EndPartner, with its reason.
            Relay(command, carrierType);
        }
    }
    // Routed data is not sorted by type: it is the meeting's if that takes it, else the partner's.
    // Without a partner it is recorded and goes no further.
    void ProcessRoutedData(klhelper::CCommand& command, klasiolib::CarrierType carrierType) override
    {
        Record(command);
        const auto meetings = Meetings();
        if (!meetings || !meetings->Take(GetRemoteSession(), command))
        {
            Relay(command, carrierType);
        }
    }
    // The meeting's data-stream packets, which the transport hands over on
    // their own, pass the router like every other routed command.
    void CmdDataStream(klhelper::CCommand& command) override
    {
        Record(command);
        const auto meetings = Meetings();
        if (!meetings || !meetings->Take(GetRemoteSession(), command))
        {
            // The callback names no carrier, so these packets are counted under
            // CarrierType_Router.
            Relay(command, klasiolib::CarrierType_Router);
        }
    }
    // The reason is stored before the partner is ended, so a test that waits for the partner's end
    // already finds it in GetEndSessionReasons.
    void SessionEnding(klasiolib::CarrierType, std::uint32_t reason) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Owner->mutex);
            m_Owner->endReasons.push_back(reason);
        }
        EndPartner(reason);
    }
    // A machine that went away without ending its session (its connection
    // lost, no reconnect in time) ends its partner's as well: the partner
    // would otherwise wait for it for ever.
    void RemoteSessionEnded(const std::shared_ptr<klasiolib::Carrier>& lastCarrier,
                            bool gracefully) override
    {
        IProcessCommandHandler::RemoteSessionEnded(lastCarrier, gracefully);
        // No reason is known for a lost connection, hence 0. If SessionEnding came first, the
        // partner's entry is already gone and the partner is not ended a second time.
        EndPartner(0);
    }

private:
    // The other side of a pair hears the end, with the reason, in its own
    // session; once.
    void EndPartner(std::uint32_t reason)
    {
        if (const auto meetings = Meetings())
        {
            meetings->Left(GetRemoteSession());
        }
        std::shared_ptr<klasiolib::RemoteSession> partner;
        {
            // The entry is looked up and removed under one lock, which is what makes a second call
            // find no partner. The partner itself is ended only after the lock is released, as its
            // handler takes the same mutex.
            std::lock_guard<std::mutex> lock(m_Owner->mutex);
            const auto found = m_Owner->partners.find(&GetRemoteSession());
            if (found != m_Owner->partners.end())
            {
                partner = found->second.lock();
                m_Owner->partners.erase(found);
            }
            m_Owner->identifications.erase(&GetRemoteSession());
        }
        if (const auto udp = Udp())
        {
            udp->SessionEnded(GetRemoteSession());
        }
        // The partner's own entry still points back to this session, so without this check the two
        // ends could go on answering each other.
        if (partner && !partner->IsDefaultCarrierEnding())
        {
            partner->EndSession(reason);
        }
    }

    // The number is the little-endian value in bytes 44 to 47, hence the 48 bytes needed; a
    // shorter command yields 0. For example, 2A 01 00 00 at offset 44 gives 0x12A, that is 298.
    static std::uint32_t ConnectionNumber(const klhelper::CCommand& command)
    {
        return command.GetLength() >= 48 ? klhelper::ReadLE32(command.GetData() + 44) : 0;
    }

    // A caller's request: the called machine is told, as its keep-alive
    // connection would tell it.
    void Called(const klhelper::CCommand& command)
    {
        RouterFixture::CalledMachine called;
        {
            std::lock_guard<std::mutex> lock(m_Owner->mutex);
            // Entered before the called machine is told: its waiting session may connect at once,
            // and Pair must then find the caller.
            m_Owner->callers[ConnectionNumber(command)] = GetRemoteSession().shared_from_this();
            called = m_Owner->calledMachine;
        }
        // Runs without the lock, on the caller's session. The called machine gets the first 48
        // bytes, which end with the connection number; a shorter request tells nobody.
        if (called && command.GetLength() >= 48)
        {
            called(std::vector<std::uint8_t>(command.GetData(), command.GetData() + 48));
        }
    }

    // The called machine's waiting session meets its caller: each hears the
    // other's identification.
    void Pair(const klhelper::CCommand& command)
    {
        std::shared_ptr<klasiolib::RemoteSession> caller;
        {
            std::lock_guard<std::mutex> lock(m_Owner->mutex);
            const auto found = m_Owner->callers.find(ConnectionNumber(command));
            // An unknown number, or a caller whose session has gone, leaves the waiting session
            // unpaired without an answer.
            if (found == m_Owner->callers.end() || !(caller = found->second.lock()))
            {
                return;
            }
            // A caller is paired once: a second waiting session with the same number finds no
            // entry.
            m_Owner->callers.erase(found);
        }
        PairWith(caller);
    }

    // Joins this session with the given one, which is the caller for a waiting session or the host
    // for one that joins a meeting. The identifications are copied under the lock and sent after
    // it.
    void PairWith(const std::shared_ptr<klasiolib::RemoteSession>& caller)
    {
        const auto self = GetRemoteSession().shared_from_this();
        std::optional<klhelper::CCommand> callerIdentify;
        std::optional<klhelper::CCommand> ownIdentify;
        {
            std::lock_guard<std::mutex> lock(m_Owner->mutex);
            // Both directions are entered before the identifications go out, so whatever a side
            // sends in response already has a partner to be relayed to.
            m_Owner->partners[self.get()] = caller;
            m_Owner->partners[caller.get()] = self;
            const auto callerId = m_Owner->identifications.find(caller.get());
            if (callerId != m_Owner->identifications.end())
            {
                callerIdentify = callerId->second;
            }
            const auto ownId = m_Owner->identifications.find(self.get());
            if (ownId != m_Owner->identifications.end())
            {
                ownIdentify = ownId->second;
            }
        }
        // A side that has not identified itself has nothing to pass on. A later CMD_IDENTIFY is
        // stored but not relayed, so identification has to come before pairing.
        if (callerIdentify)
        {
            self->SendCmd(*callerIdentify, nullptr, nullptr, klasiolib::CarrierType_Router);
        }
        if (ownIdentify)
        {
            caller->SendCmd(*ownIdentify, nullptr, nullptr, klasiolib::CarrierType_Router);
        }
        const auto udp = Udp();
        // Invited only now that both sides are paired, and only if the UDP fixture is set to
        // invite by itself.
        if (udp && udp->Invites())
        {
            udp->Invite(*self);
            udp->Invite(*caller);
        }
    }

    // Returns a shared copy, so the caller can use the meetings without holding the mutex and they
    // stay alive during the call even if replaced.
    std::shared_ptr<RouterMeetingsFixture> Meetings() const
    {
        std::lock_guard<std::mutex> lock(m_Owner->mutex);
        return m_Owner->meetings;
    }

    // As with Meetings, the copy keeps the object alive for the call. Null before EnableUdp and
    // again after the fixture's destructor has taken it out.
    std::shared_ptr<RouterUdpFixture> Udp() const
    {
        std::lock_guard<std::mutex> lock(m_Owner->mutex);
        return m_Owner->udp;
    }

    // Passes a command to the partner, or drops it when there is none or its session has gone.
    void Relay(const klhelper::CCommand& command, klasiolib::CarrierType arrivedOver)
    {
        std::shared_ptr<klasiolib::RemoteSession> partner;
        {
            std::lock_guard<std::mutex> lock(m_Owner->mutex);
            const auto found = m_Owner->partners.find(&GetRemoteSession());
            if (found != m_Owner->partners.end())
            {
                partner = found->second.lock();
            }
            if (partner)
            {
                // Counted only when there is a partner to relay to, and before sending. Two
                // commands of 100 and 20 bytes that arrive over the same carrier add 2 to its
                // commands and 120 to its bytes.
                RouterFixture::Relayed& relayed = m_Owner->relayed[arrivedOver];
                ++relayed.commands;
                relayed.bytes += command.GetLength();
                relayed.types.push_back(command.GetCommandType());
            }
        }
        if (!partner)
        {
            return;
        }
        // The way out depends on the command's priority and the partner's carriers, not on the way
        // in: a priority command that arrived over UDP still leaves over the router carrier if the
        // partner has no UDP carrier.
        const bool overUdp =
            command.IsPriority() && partner->GetCarrier(klasiolib::CarrierType_UdpToRouter);
        partner->SendCmd(
            command, nullptr, nullptr,
            overUdp ? klasiolib::CarrierType_UdpToRouter : klasiolib::CarrierType_Router);
    }

    void Record(const klhelper::CCommand& command)
    {
        RouterFixture::RoutingCommand record;
        record.type = command.GetCommandType();
        // The bytes are copied before the lock is taken, which keeps the locked part to a single
        // move.
        record.payload.assign(command.GetData(), command.GetData() + command.GetLength());
        std::lock_guard<std::mutex> lock(m_Owner->mutex);
        m_Owner->routing.push_back(std::move(record));
    }

    const std::shared_ptr<State> m_Owner;
};
}  // namespace

// The first function gives each session of the own server a handler that shares the state. The
// second picks out the sessions that are this fixture's and only compares the state's address.
RouterFixture::RouterFixture(KeepAliveServerFixture& server, std::uint16_t port,
                             const std::string& host, FixtureServer::Listening listening)
    : m_Server(server),
      m_State(std::make_shared<State>()),
      m_Own(
          [owner = m_State](klasiolib::RemoteSession& session)
          {
              return std::unique_ptr<klasiolib::IProcessCommandHandler>(
                  new RouterOwnHandler(session, owner));
          },
          [owner = m_State.get()](klasiolib::IProcessCommandHandler& handler)
          {
              // A handler of another class gives null here and is not counted as one of ours.
              const auto* ours = dynamic_cast<RouterOwnHandler*>(&handler);
              return ours != nullptr && ours->GetOwner() == owner;
          },
          port, host, listening)
{
    // Set before the chunk sink, since a chunk may arrive as soon as the sink is in place and a
    // hosted machine's acknowledgement needs the owner.
    m_State->owner = this;
    // The sink captures this, so the destructor has to clear it. The keep-alive server is held by
    // reference and must outlive the fixture.
    m_Server.SetChunkSink([this](const klhelper::CCommand& chunk, std::uint32_t clientID)
                          { TakeChunk(chunk, clientID); });
}

RouterFixture::~RouterFixture()
{
    // Cleared first, so that no new chunk is routed while the rest is taken down.
    m_Server.SetChunkSink(nullptr);
    {
        // Waits for a hosted acknowledgement that another thread is just delivering; one that
        // completes later finds no owner and does nothing.
        std::lock_guard<std::recursive_mutex> lock(m_State->ownerMutex);
        m_State->owner = nullptr;
    }
    // Swapped into a local so that the fixture's reference is released at the end of the
    // destructor, outside the mutex that the session handlers also take.
    std::shared_ptr<RouterUdpFixture> udp;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        udp.swap(m_State->udp);
    }
    if (m_LanPartner)
    {
        m_LanPartner->EndAllCarriers(false);
    }
}

// Handlers ask for the meetings at each command, so a change also reaches sessions already open.
// With null, CMD_REQUESTCONNECT is an ordinary call again.
void RouterFixture::HostMeetings(std::shared_ptr<RouterMeetingsFixture> meetings)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->meetings = std::move(meetings);
}

// Without a called machine the callers are still noted, so a waiting session that names the right
// number is paired all the same.
void RouterFixture::SetCalledMachine(CalledMachine called)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->calledMachine = std::move(called);
}

// Takes effect with the next command completed for the remote client. The reply is used only with
// AckWithReply, and one of command type 0 counts as no reply.
void RouterFixture::SetRemoteAnswer(RemoteAnswer answer, klhelper::BCommand reply)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->answer = answer;
    m_State->reply = std::move(reply);
}

// Returns the sequence of the last chunk. The fixture's own acknowledgements name a command the
// same way, by the chunk that completes it.
std::uint32_t RouterFixture::SendFromRemote(std::uint32_t targetID,
                                            const klhelper::BCommand& command, bool wantAck)
{
    const klhelper::ByteArrayTuple wire = command.Serialize();
    // The remote client's own wait is not this process's: the flags are set
    // by hand rather than through a handler in the acknowledgement map.
    std::vector<klhelper::CCommand> chunks = klhelper::RouterCmd::SplitIntoChunks(
        wire.Data(), wire.length, targetID, kRemoteClientID, klhelper::RouterCmdContentBCommand,
        kNoAckTimeout, nullptr);
    // Read before the chunks are moved away; the result is a copy and is still needed for the
    // return value.
    const auto last = klhelper::ReadRouterCmdHeader(chunks.back());
    if (wantAck)
    {
        // Only the last chunk asks for an acknowledgement, as the command is whole only then. The
        // other header fields are written back unchanged.
        klhelper::tRouterCmd header = *last;
        header.flags |= klhelper::RouterCmdFlagAck | klhelper::RouterCmdFlagNoRoute;
        klhelper::WriteRouterCmdHeader(header, chunks.back().GetData());
    }
    SendChunksFromRemote(targetID, std::move(chunks));
    return last->sequence;
}

// The chunks are passed on as they are, without a check of their order, number or headers.
void RouterFixture::SendChunksFromRemote(std::uint32_t targetID,
                                         std::vector<klhelper::CCommand> chunks)
{
    m_Server.SendToClient(targetID, std::move(chunks));
}

// Routes by the header alone; the connection a chunk came over plays no part. Besides the
// keep-alive server, Deliver and SendFromHosted also feed chunks in here, so it may be entered
// again from within itself.
void RouterFixture::TakeChunk(const klhelper::CCommand& chunk, std::uint32_t /*fromClientID*/)
{
    const std::optional<klhelper::tRouterCmd> header = klhelper::ReadRouterCmdHeader(chunk);
    // Without a readable header there is neither a target nor a sender to report to.
    if (!header)
    {
        return;
    }
    if (header->targetID == kRemoteClientID)
    {
        ForRemote(chunk, *header);
        return;
    }
    // A machine addresses the time request to itself, for example target 7 and sender 7. Another
    // command to itself falls through to the steps below.
    if (header->targetID == header->senderID && ForRouterTime(chunk, *header))
    {
        return;
    }
    // An ID that is both served and hosted is served. Either registration hides a connected client
    // with the same ID.
    if (ForServedMachine(chunk, *header) || ForHostedMachine(chunk, *header))
    {
        return;
    }
    if (m_Server.HasClient(header->targetID))
    {
        std::function<void(const klhelper::tRouterCmd&, const klhelper::CCommand&)> observer;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            // Counted before the chunk is sent, so a test that sees it arrive also sees it in the
            // count.
            ++m_State->forwarded;
            observer = m_State->forwardObserver;
        }
        if (observer)
        {
            observer(*header, chunk);
        }
        // Forwarded chunk by chunk as it came; putting the command together is left to the
        // receiver.
        m_Server.SendToClient(header->targetID, {chunk});
        return;
    }
    // Each chunk is judged by its own flag, and one without it is dropped without a word.
    if (!header->WantsNoRouteReport())
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        ++m_State->noRouteReports;
    }
    // The report names the lost chunk's sequence and its target, and comes from the router's ID.
    // It goes through Deliver because the sender may be a hosted machine with no connection to the
    // server.
    Deliver(header->senderID, klhelper::RouterCmd::MakeRouterCommands(
                                  klasiolib::MakeNoRouteCommand(header->sequence, header->targetID),
                                  header->senderID, kRouterClientID, nullptr, kNoAckTimeout));
}

// With no text and no source, requests are still counted but get no answer.
void RouterFixture::SetRouterTimeAnswer(std::optional<std::wstring> text)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->routerTime = std::move(text);
}

// The source goes before the fixed text. It runs without the fixture's lock, on the thread that
// routes the request; an empty function brings the fixed text back.
void RouterFixture::SetRouterTimeSource(std::function<std::wstring()> source)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->routerTimeSource = std::move(source);
}

std::size_t RouterFixture::GetRouterTimeRequests() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->routerTimeRequests;
}

// True means that the chunk was a time request and is used up, whether or not it was answered;
// false lets TakeChunk try the next receivers.
bool RouterFixture::ForRouterTime(const klhelper::CCommand& chunk,
                                  const klhelper::tRouterCmd& header)
{
    // The time request fits one chunk; anything longer is no time request.
    const std::uint32_t single = klhelper::RouterCmdFlagFirst | klhelper::RouterCmdFlagLast;
    // Both bits must be set. The first chunk of a longer command has only the first bit, so the
    // masked value differs from the pair and the chunk is left alone.
    if ((header.flags & single) != single)
    {
        return false;
    }
    klhelper::BCommand command;
    std::optional<std::wstring> text;
    std::function<std::wstring()> source;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        try
        {
            // A reassembly of its own, not one from the state: a chunk that proves to be something
            // else leaves no trace and can still be routed.
            klhelper::RouterCmd reassembly;
            if (!reassembly.AddCCommand(chunk) || !reassembly.DeserializeBCmd(command))
            {
                return false;
            }
        }
        catch (const klhelper::CException&)
        {
            return false;
        }
        if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
                kRouterTimeClass ||
            command.GetCommandType() != kRouterTimeType)
        {
            return false;
        }
        ++m_State->routerTimeRequests;
        text = m_State->routerTime;
        source = m_State->routerTimeSource;
    }
    if (source)
    {
        text = source();
    }
    if (!text || !header.WantsAck())
    {
        return true;
    }
    klhelper::BCommand reply(kRouterTimeType, kRouterTimeClass, nullptr);
    reply.AddParam(1, *text);
    // Answered in the target's name: the machine takes acknowledgements only
    // from the command's target.
    m_Server.SendToClient(
        header.senderID,
        klhelper::RouterCmd::MakeRouterCommands(
            klasiolib::MakeAckCommand(header.sequence, header.targetID, klrcmd::AckResultProcessed,
                                      reply.Serialize()),
            header.senderID, header.targetID, nullptr, kNoAckTimeout));
    return true;
}

// An empty function takes the machine away, together with the commands only partly received for
// it.
void RouterFixture::ServeMachine(std::uint32_t id, ServedMachine answer)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    if (answer)
    {
        m_State->served[id] = std::move(answer);
        return;
    }
    m_State->served.erase(id);
    for (auto it = m_State->servedReassembly.begin(); it != m_State->servedReassembly.end();)
    {
        // The first half of the key is the target: removing machine 5 drops (5, 1) and (5, 9) but
        // keeps (1, 5). Erasing returns the next position, so the loop advances either way.
        it = it->first.first == id ? m_State->servedReassembly.erase(it) : std::next(it);
    }
}

// False only when the target is not served. An incomplete or unreadable command is used up here
// too, so its chunks do not end as no-route reports.
bool RouterFixture::ForServedMachine(const klhelper::CCommand& chunk,
                                     const klhelper::tRouterCmd& header)
{
    ServedMachine served;
    klhelper::BCommand command;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto found = m_State->served.find(header.targetID);
        if (found == m_State->served.end())
        {
            return false;
        }
        served = found->second;
        const auto key = std::make_pair(header.targetID, header.senderID);
        try
        {
            // One reassembly for each target and sender, so that chunks of two senders arriving in
            // turn are not mixed.
            klhelper::RouterCmd& reassembly = m_State->servedReassembly[key];
            if (!reassembly.AddCCommand(chunk) || !reassembly.DeserializeBCmd(command))
            {
                return true;
            }
        }
        catch (const klhelper::CException&)
        {
            // The partial command is discarded, so the sender's next one starts with an empty
            // reassembly.
            m_State->servedReassembly.erase(key);
            return true;
        }
        m_State->servedReassembly.erase(key);
    }
    // Control commands (the sender's acknowledgements) need no answer.
    if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == kControlClass)
    {
        return true;
    }
    // Called without the lock, so it may use the fixture, and also when no acknowledgement is
    // wanted.
    const std::optional<klhelper::BCommand> answer = served(command, header.senderID);
    if (!header.WantsAck())
    {
        return true;
    }
    // Sent in the served machine's name. No answer becomes AckResultNotHandled with an empty
    // payload. The header is that of the completing chunk, so its sequence and its flag count.
    Deliver(header.senderID,
            klhelper::RouterCmd::MakeRouterCommands(
                klasiolib::MakeAckCommand(
                    header.sequence, header.targetID,
                    answer ? klrcmd::AckResultProcessed : klrcmd::AckResultNotHandled,
                    answer ? answer->Serialize() : klhelper::ByteArrayTuple()),
                header.senderID, header.targetID, nullptr, kNoAckTimeout));
    return true;
}

// Unlike a served machine, a hosted one can send commands itself and may acknowledge later,
// through the object its receiver is given. An empty receiver removes it and its partly received
// commands.
void RouterFixture::HostMachine(std::uint32_t id, HostedReceiver receiver)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    if (receiver)
    {
        m_State->hosted[id] = std::move(receiver);
        return;
    }
    m_State->hosted.erase(id);
    for (auto it = m_State->hostedReassembly.begin(); it != m_State->hostedReassembly.end();)
    {
        it = it->first.first == id ? m_State->hostedReassembly.erase(it) : std::next(it);
    }
}

// False only when the sender is not hosted; true does not say that the command arrived. The chunks
// are routed before this returns, so a hosted target's receiver runs within the call.
bool RouterFixture::SendFromHosted(std::uint32_t senderID, std::uint32_t targetID,
                                   const klhelper::BCommand& command, klrcmd::ReplyHandler handler,
                                   std::chrono::seconds replyTimeout)
{
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        if (m_State->hosted.count(senderID) == 0)
        {
            return false;
        }
    }
    for (const klhelper::CCommand& chunk : klhelper::RouterCmd::MakeRouterCommands(
             command, targetID, senderID, std::move(handler), replyTimeout))
    {
        TakeChunk(chunk, senderID);
    }
    return true;
}

// A hosted machine has no connection to the server, so its chunks go back through TakeChunk in
// this process; others are sent by the server.
void RouterFixture::Deliver(std::uint32_t targetID, std::vector<klhelper::CCommand> chunks)
{
    bool hosted = false;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        hosted = m_State->hosted.count(targetID) != 0;
    }
    if (!hosted)
    {
        m_Server.SendToClient(targetID, std::move(chunks));
        return;
    }
    for (const klhelper::CCommand& chunk : chunks)
    {
        // The sender argument is not used by TakeChunk, so 0 serves.
        TakeChunk(chunk, 0);
    }
}

bool RouterFixture::ForHostedMachine(const klhelper::CCommand& chunk,
                                     const klhelper::tRouterCmd& header)
{
    HostedReceiver receiver;
    klhelper::BCommand command;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto found = m_State->hosted.find(header.targetID);
        if (found == m_State->hosted.end())
        {
            return false;
        }
        receiver = found->second;
        const auto key = std::make_pair(header.targetID, header.senderID);
        try
        {
            klhelper::RouterCmd& reassembly = m_State->hostedReassembly[key];
            if (!reassembly.AddCCommand(chunk) || !reassembly.DeserializeBCmd(command))
            {
                return true;
            }
        }
        catch (const klhelper::CException&)
        {
            m_State->hostedReassembly.erase(key);
            return true;
        }
        m_State->hostedReassembly.erase(key);
    }
    // Control commands answer what the hosted machine sent itself: they complete the wait in this
    // process's acknowledgement map and do not reach the receiver, whatever their type.
    if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == kControlClass)
    {
        const klasiolib::RouterControlFields fields = klasiolib::ReadRouterControlFields(command);
        if (command.GetCommandType() == klasiolib::kRouterControlAck)
        {
            klhelper::RCmdAckMap::AcknowledgeFromReceiver(
                fields.commandID, fields.targetID, header.senderID, fields.ackResult, fields.reply);
        }
        else if (command.GetCommandType() == klasiolib::kRouterControlNoRoute)
        {
            // A no-route report ends the wait as well, with its own result and an empty reply, so
            // the handler does not have to run into its timeout.
            klhelper::RCmdAckMap::RemoveAckHandler(fields.commandID, fields.targetID,
                                                   header.senderID, klrcmd::AckResultNoRoute,
                                                   klhelper::ByteArrayTuple());
        }
        return true;
    }
    // Copied out of the header, because the acknowledgement may complete long after this call and
    // its chunk are gone.
    const bool wantsAck = header.WantsAck();
    const std::uint32_t commandID = header.sequence;
    const std::uint32_t target = header.targetID;
    const std::uint32_t sender = header.senderID;
    // Weak, so an acknowledgement that a receiver keeps does not hold the state, and completing it
    // after the state has gone does nothing.
    const std::weak_ptr<State> weakState = m_State;
    const auto ack = klhelper::CRCmdAck::Create(
        [weakState, wantsAck, commandID, target, sender](klhelper::CRCmdAck::TContent& content)
        {
            const std::shared_ptr<State> state = weakState.lock();
            if (!wantsAck || !state)
            {
                return;
            }
            // Held during the whole delivery, so the destructor cannot pass in between. Deliver
            // takes the state's mutex inside it; the reverse order must not occur.
            std::lock_guard<std::recursive_mutex> lock(state->ownerMutex);
            if (state->owner)
            {
                state->owner->Deliver(
                    sender, klhelper::RouterCmd::MakeRouterCommands(
                                klasiolib::MakeAckCommand(commandID, target, content.ackResult,
                                                          content.payload),
                                sender, target, nullptr, kNoAckTimeout));
            }
        });
    // Called without a lock, so the receiver may complete the acknowledgement at once or send
    // commands of its own.
    receiver(command, header.senderID, ack);
    return true;
}

// Completes commands for the scripted remote client, records them and answers as SetRemoteAnswer
// chose.
void RouterFixture::ForRemote(const klhelper::CCommand& chunk, const klhelper::tRouterCmd& header)
{
    klhelper::BCommand command;
    RemoteAnswer answer = RemoteAnswer::Silent;
    klhelper::BCommand reply;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        try
        {
            if (!m_State->reassembly.AddCCommand(chunk) ||
                !m_State->reassembly.DeserializeBCmd(command))
            {
                return;
            }
        }
        catch (const klhelper::CException&)
        {
            return;
        }
        // Acknowledgements and reports are kept in a list of their own and not answered, as an
        // acknowledgement of an acknowledgement would go on without end.
        if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == kControlClass)
        {
            m_State->control.push_back({command.GetCommandType(), header.senderID,
                                        klasiolib::ReadRouterControlFields(command)});
            return;
        }
        // Recorded whatever the answer will be, so a silent remote still shows what it received.
        // The header is the completing chunk's.
        m_State->completed.push_back({header, command});
        answer = m_State->answer;
        reply = m_State->reply;
    }
    if (!header.WantsAck() || answer == RemoteAnswer::Silent)
    {
        return;
    }
    // FromOtherSender also reports the command as processed: it differs in the sender alone.
    const std::uint32_t result = answer == RemoteAnswer::NotHandled ? klrcmd::AckResultNotHandled
                                                                    : klrcmd::AckResultProcessed;
    const klhelper::ByteArrayTuple replyBytes =
        answer == RemoteAnswer::AckWithReply && reply.GetCommandType() != 0
            ? reply.Serialize()
            : klhelper::ByteArrayTuple();
    // The acknowledgement still names the right command and target, but arrives from another ID
    // than the one the command went to.
    const std::uint32_t sender =
        answer == RemoteAnswer::FromOtherSender ? kOtherSenderID : kRemoteClientID;
    m_Server.SendToClient(
        header.senderID,
        klhelper::RouterCmd::MakeRouterCommands(
            klasiolib::MakeAckCommand(header.sequence, header.targetID, result, replyBytes),
            header.senderID, sender, nullptr, kNoAckTimeout));
}

// Returns a copy made under the lock, as the other list getters do, so a test can go through it
// while commands keep arriving.
std::vector<RouterFixture::Completed> RouterFixture::GetCompleted() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->completed;
}

std::vector<RouterFixture::Control> RouterFixture::GetControlReceived() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->control;
}

std::size_t RouterFixture::GetNoRouteReportsSent() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->noRouteReports;
}

// Runs without the lock on the thread that routes the chunk, after it is counted and before it is
// sent. An empty function switches it off.
void RouterFixture::SetForwardObserver(
    std::function<void(const klhelper::tRouterCmd&, const klhelper::CCommand&)> observer)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->forwardObserver = std::move(observer);
}

std::size_t RouterFixture::GetForwardedChunks() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->forwarded;
}

std::vector<RouterFixture::RoutingCommand> RouterFixture::GetRoutingCommands() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->routing;
}

std::vector<RouterFixture::RoutingCommand> RouterFixture::GetRoutingCommands(
    std::uint16_t type) const
{
    std::vector<RoutingCommand> ofType;
    // The loop runs over a copy that lives until the loop ends, so moving elements out leaves the
    // recorded commands intact.
    for (auto& command : GetRoutingCommands())
    {
        if (command.type == type)
        {
            ofType.push_back(std::move(command));
        }
    }
    return ofType;
}

std::vector<std::uint32_t> RouterFixture::GetEndSessionReasons() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->endReasons;
}

// Sends in the session with the highest object number among those not ending: with 2, 3 and an
// ending 4, it is 3. False when none is left.
bool RouterFixture::SendAsPartner(const klhelper::CCommand& command)
{
    const auto sessions = m_Own.Sessions();
    std::shared_ptr<klasiolib::RemoteSession> newest;
    for (const auto& session : sessions)
    {
        if (!session->IsDefaultCarrierEnding() &&
            (!newest || session->GetObjectNumber() > newest->GetObjectNumber()))
        {
            newest = session;
        }
    }
    if (!newest)
    {
        return false;
    }
    newest->SendCmd(command, nullptr, nullptr, klasiolib::CarrierType_Router);
    return true;
}

std::size_t RouterFixture::LiveRoutingSessions() const
{
    std::size_t live = 0;
    for (const auto& session : m_Own.Sessions())
    {
        live += session->IsDefaultCarrierEnding() ? 0 : 1;
    }
    return live;
}

// m_LanPartner stays set afterwards, which is why SendAsLanPartner also checks whether its carrier
// is ending.
void RouterFixture::DropRoutingSessions()
{
    m_Own.EndAll();
    if (m_LanPartner)
    {
        m_LanPartner->EndAllCarriers(false);
    }
}

// Here the fixture dials out instead of listening. The session gets the same handler as the
// accepted ones, so its commands are recorded, paired and relayed alike.
bool RouterFixture::ConnectAsLanPartner(std::uint16_t port)
{
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [owner = m_State](klasiolib::RemoteSession& session)
    {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new RouterOwnHandler(session, owner));
    };
    const auto connection = klasiolib::IConnection::CreateConnection(
        klasiolib::IConnection::PortIndexTcp,
        static_cast<int>(klasiolib::SessionType::SessionType_RoutingSession), factories);
    // Shared with the callback, which may still come after this function has given up waiting. The
    // value 0 means that no result has come yet.
    auto result = std::make_shared<std::atomic<int>>(0);
    connection->Connect(
        "127.0.0.1", port, std::nullopt,
        [result](klasiolib::ConnectResult connect) { *result = static_cast<int>(connect); }, 5);
    if (!WaitUntil([&] { return *result != 0; }) ||
        *result != static_cast<int>(klasiolib::ConnectResult::Connected))
    {
        return false;
    }
    connection->GetCarrier()->StartReading();
    // Keeps the session alive after the local connection goes out of scope.
    m_LanPartner = connection->GetRemoteSession();
    return true;
}

// Sessions are invited when they are paired, so pairs made before this call get no invitation. The
// object is built before the lock is taken.
void RouterFixture::EnableUdp(RouterUdpFixture::Options options)
{
    auto udp = std::make_shared<RouterUdpFixture>(std::move(options));
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->udp = std::move(udp);
}

// Null before EnableUdp. The pointer does not own the object: it holds until EnableUdp is called
// again or the fixture ends.
const RouterUdpFixture* RouterFixture::GetUdp() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->udp.get();
}

// A carrier nothing was relayed from gives an empty record, and asking does not add an entry.
RouterFixture::Relayed RouterFixture::GetRelayed(std::uint32_t arrivedOver) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const auto found = m_State->relayed.find(arrivedOver);
    return found != m_State->relayed.end() ? found->second : Relayed();
}

// False when ConnectAsLanPartner has not succeeded or the session is already ending; true means
// handed to the session, not received.
bool RouterFixture::SendAsLanPartner(const klhelper::CCommand& command)
{
    if (!m_LanPartner || m_LanPartner->IsDefaultCarrierEnding())
    {
        return false;
    }
    m_LanPartner->SendCmd(command, nullptr, nullptr, klasiolib::CarrierType_Router);
    return true;
}

}  // namespace kltest

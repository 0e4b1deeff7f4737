// The UDP-to-router state machine; built outside unity batches, in one unit
// with the hole-punch machine, for the same MPL limits.
#define BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
#define BOOST_MPL_LIMIT_VECTOR_SIZE 40
#define BOOST_MPL_LIMIT_MAP_SIZE 40

#include "network/udp/UdpToRouterConnector.h"

#include <chrono>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/mpl/back_inserter.hpp>
#include <boost/mpl/copy.hpp>

#include "core/wire/CommandTypes.h"
#include "network/udp/CmdUdpToRouter.h"
#include "network/udp/UdpMachineEngine.h"
#include "network/udp/UdpSendReceiveRegions.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace klasiolib
{
// The router handshake's first state.
struct InitialState : boost::msm::front::state<>
{
};
}  // namespace klasiolib

namespace klnetwork
{

using klasiolib::kludpsm::EndpointPtr;
using Endpoint = klasiolib::IUdpSocket::Endpoint;

struct ReceivedInitByRouter
{
    CmdUdpToRouter record;
    EndpointPtr sender;
};
struct ReceivedRouterResponse
{
    CmdUdpToRouter record;
    EndpointPtr sender;
};
struct ReceivedRouterAck
{
    CmdUdpToRouter record;
    EndpointPtr sender;
};
struct RouterAckTimedOut
{
};

namespace
{
constexpr std::chrono::seconds kAckTimeout{2};
// Five resends; the sixth wait without an acknowledgement fails.
constexpr std::uint32_t kAckTimeouts = 5;
constexpr std::uint32_t kLargeResponses = 3;
constexpr std::uint16_t kLargeResponseSize = 1008;
constexpr std::uint16_t kSmallResponseSize = 448;
}  // namespace

struct WaitForRouterResponse : boost::msm::front::state<>
{
};

struct WaitForRouterAck : boost::msm::front::state<>
{
    template <class Event, class Fsm>
    void on_entry(const Event&, Fsm& fsm)
    {
        fsm.StartAckTimer(*this);
    }
    template <class Event, class Fsm>
    void on_exit(const Event&, Fsm&)
    {
        if (timer)
        {
            timer->Cancel();
        }
    }

    std::shared_ptr<klasiolib::TransportTimer> timer;
    std::uint32_t timeouts = 0;
};

struct ConnectSucceeded : boost::msm::front::state<>
{
    template <class Event, class Fsm>
    void on_entry(const Event&, Fsm& fsm)
    {
        fsm.ProcessEvent(klasiolib::kludpsm::Succeeded{});
    }
};

class UdpToRouterSMFront : public klasiolib::kludpsm::MachineEngine<UdpToRouterSMFront>,
                           public klasiolib::UdpConnectionCreatorBackend
{
public:
    using Back = klasiolib::kludpsm::MachineEngine<UdpToRouterSMFront>::Back;
    using none = boost::msm::front::none;

    UdpToRouterSMFront(std::shared_ptr<klasiolib::EmergingUdpConnection> connection, bool initiator,
                       ResultCallback result, FinishedCallback finished)
        : UdpConnectionCreatorBackend(connection, initiator, std::move(result),
                                      std::move(finished)),
          m_connection(std::move(connection))
    {
    }

    template <bool Initiator>
    struct InitiatorGuard
    {
        template <class Event, class Fsm, class Source, class Target>
        bool operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            return fsm.IsRequester() == Initiator;
        }
    };
    struct DoSendClientRequest
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            fsm.SendClientRequest();
        }
    };
    struct DoApplyRouterResponse
    {
        template <class Fsm, class Source, class Target>
        void operator()(const ReceivedRouterResponse& event, Fsm& fsm, Source&, Target&) const
        {
            fsm.ApplyRouterResponse(event.record);
        }
    };
    struct DoSendClientResponse
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            fsm.SendClientResponse();
        }
    };
    struct DoProcessRouterAck
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            fsm.ProcessRouterAck();
        }
    };

    template <class Source, class Event, class Target, class Action = none, class Guard = none>
    using Row = boost::msm::front::Row<Source, Event, Target, Action, Guard>;
    using ApplyThenRespond = boost::msm::front::ActionSequence_<
        boost::mpl::vector<DoApplyRouterResponse, DoSendClientResponse>>;

    typedef boost::mpl::vector<
        Row<klasiolib::InitialState, none, WaitForRouterResponse, DoSendClientRequest,
            InitiatorGuard<true>>,
        Row<klasiolib::InitialState, ReceivedInitByRouter, WaitForRouterResponse,
            DoSendClientRequest, InitiatorGuard<false>>,
        Row<WaitForRouterResponse, ReceivedRouterResponse, WaitForRouterAck, ApplyThenRespond>,
        Row<WaitForRouterAck, ReceivedRouterAck, ConnectSucceeded, DoProcessRouterAck>,
        // A self-transition: exit and entry run, so the ack timer is armed anew.
        Row<WaitForRouterAck, RouterAckTimedOut, WaitForRouterAck, DoSendClientResponse>>
        OwnRows;
    typedef typename boost::mpl::copy<
        OwnRows,
        boost::mpl::back_inserter<klasiolib::kludpsm::Rows<UdpToRouterSMFront>::type>>::type
        transition_table;
    typedef boost::mpl::vector<klasiolib::kludpsm::AllOk, klasiolib::kludpsm::NotReceiving,
                               klasiolib::kludpsm::ReadyToSend, klasiolib::InitialState>
        initial_state;

    // --- What the shared regions use.
    klasiolib::EmergingUdpConnection& Emerging() { return *m_connection; }
    std::shared_ptr<Back> SharedMachine()
    {
        return std::static_pointer_cast<Back>(
            static_cast<UdpConnectionCreatorBackend&>(Machine()).shared_from_this());
    }

    void DispatchCmd(const klhelper::CCommand& command, const EndpointPtr& sender)
    {
        if (command.GetCommandType() != klhelper::CMD_REQUEST_UDP_TO_ROUTER)
        {
            Log(klhelper::LogFormat(L"UTR.DispatchCmd: ignore ccmd type %1%") %
                    command.GetCommandType(),
                klhelper::LogLevelError);
            return;
        }
        // As datagrams, only the router's endpoint speaks for the router.
        if (sender && (!m_routerEndpoint || *sender != *m_routerEndpoint))
        {
            Log(L"UTR.DispatchCmd: datagram from an unknown sender", klhelper::LogLevelVerbose);
            return;
        }
        if (VerifyCmdUdpToRouter(command))
        {
            ProcessCmd(command, sender);
        }
    }

    bool VerifyCmdUdpToRouter(const klhelper::CCommand& command)
    {
        if (IsCompleteCmdUdpToRouter(command.GetData(), command.GetLength()))
        {
            return true;
        }
        Log(klhelper::LogFormat(L"UTR.VerifyCmdUdpToRouter: cmd has size of %1% and is too short") %
                command.GetLength(),
            klhelper::LogLevelError);
        return false;
    }

    void ProcessCmd(const klhelper::CCommand& command, const EndpointPtr& sender)
    {
        const CmdUdpToRouter record = CmdUdpToRouter::Parse(command.GetData(), command.GetLength());
        switch (record.requestState)
        {
            case CmdUdpToRouter::InitByRouter:
                ProcessEvent(ReceivedInitByRouter{record, sender});
                return;
            case CmdUdpToRouter::RouterAck:
                ProcessEvent(ReceivedRouterAck{record, sender});
                return;
            case CmdUdpToRouter::RouterResponse:
                ProcessEvent(ReceivedRouterResponse{record, sender});
                return;
            default:
                Log(klhelper::LogFormat(L"UTR.ProcessCmd: received unexpected requestState %1%") %
                        record.requestState,
                    klhelper::LogLevelWarning);
        }
    }

    void StopMachine()
    {
        const klasiolib::kludpsm::FatalError stop;
        if (IsCurrent<klasiolib::kludpsm::AllOk>(0))
        {
            Machine().template get_state<klasiolib::kludpsm::AllOk&>().on_exit(stop, Machine());
        }
        if (IsCurrent<WaitForRouterAck>(3))
        {
            Machine().template get_state<WaitForRouterAck&>().on_exit(stop, Machine());
        }
        DiscardDeferred();
    }

    // --- Actions.
    void SendClientRequest()
    {
        CmdUdpToRouter record;
        record.requestState = CmdUdpToRouter::ClientRequest;
        record.connectionId = m_connection->GetLocalID();
        m_connection->SendViaSession(record.ToCommand());
    }

    void ApplyRouterResponse(const CmdUdpToRouter& record)
    {
        m_echoData = record.echoData;
        m_connection->SetPartnerID(record.connectionId);
        m_connection->GetRemoteEndpoint() =
            Endpoint(boost::asio::ip::address_v4(record.ipAddress), record.port);
        m_routerEndpoint = std::make_shared<Endpoint>(m_connection->GetRemoteEndpoint());
        m_connection->SetMaxPacketSize(record.packetSize);
        ProcessEvent(klasiolib::kludpsm::StartReceiving{});
    }

    void SendClientResponse()
    {
        CmdUdpToRouter record;
        record.requestState = CmdUdpToRouter::ClientResponse;
        record.echoData = m_echoData;
        record.packetSize =
            m_clientResponses < kLargeResponses ? kLargeResponseSize : kSmallResponseSize;
        ++m_clientResponses;
        auto queue = std::make_shared<klasiolib::kludpsm::NextPacket::Queue>();
        queue->push_back({m_connection->CreateBuffer(record.ToCommand(record.packetSize)),
                          m_connection->GetRemoteEndpoint(), 1});
        ProcessEvent(klasiolib::kludpsm::SendingStarted{queue});
    }

    void ProcessRouterAck()
    {
        Log(L"ProcessRouterAck -- send client ACK", klhelper::LogLevelInfo);
        CmdUdpToRouter record;
        record.requestState = CmdUdpToRouter::ClientAck;
        m_connection->SendViaSession(record.ToCommand());
    }

    void StartAckTimer(WaitForRouterAck& state)
    {
        if (!state.timer)
        {
            state.timer = std::make_shared<klasiolib::TransportTimer>(m_connection->GetStrand());
        }
        auto machine = SharedMachine();
        state.timer->Start(kAckTimeout,
                           [machine](const boost::system::error_code& error)
                           {
                               if (!error)
                               {
                                   machine->OnAckTimer();
                               }
                           });
    }

    void OnAckTimer()
    {
        WaitForRouterAck& state = Machine().template get_state<WaitForRouterAck&>();
        if (++state.timeouts > kAckTimeouts)
        {
            Log(L"timeout waiting for ACK (final)", klhelper::LogLevelInfo);
            ProcessEvent(klasiolib::kludpsm::FatalError{});
            return;
        }
        Log(L"timeout waiting for ACK", klhelper::LogLevelInfo);
        ProcessEvent(RouterAckTimedOut{});
    }

private:
    std::shared_ptr<klasiolib::EmergingUdpConnection> m_connection;
    std::array<std::uint8_t, 16> m_echoData{};
    std::uint32_t m_clientResponses = 0;
    EndpointPtr m_routerEndpoint;
};

struct UdpToRouterConnector::Machine
{
    std::shared_ptr<UdpToRouterSMFront::Back> back;
};

UdpToRouterConnector::UdpToRouterConnector() = default;
UdpToRouterConnector::~UdpToRouterConnector() = default;

void UdpToRouterConnector::SetUp(std::shared_ptr<klasiolib::RemoteSession> session,
                                 bool onOwnInitiative, ResultCallback result,
                                 FinishedCallback finished)
{
    SetUpWith(klasiolib::CUdpConnection::PlcFactory(), std::move(session), onOwnInitiative,
              std::move(result), std::move(finished));
}

void UdpToRouterConnector::SetUpWith(std::shared_ptr<klasiolib::CUdpConnection> udp,
                                     std::shared_ptr<klasiolib::IRemoteSender> sender,
                                     bool onOwnInitiative, ResultCallback result,
                                     FinishedCallback finished)
{
    m_connection =
        std::make_shared<klasiolib::EmergingUdpConnection>(std::move(udp), std::move(sender));
    m_machine = std::make_shared<Machine>();
    m_machine->back = std::make_shared<UdpToRouterSMFront::Back>(
        m_connection, onOwnInitiative, std::move(result), std::move(finished));
    SetMachine(m_machine->back, m_connection);
}

void UdpToRouterConnector::Start()
{
    // The router's carrier is the supportive one; set before the machine
    // runs, on whose strand it is read.
    m_connection->SetActive(true);
    klasiolib::kludpsm::StartOnStrand(m_machine->back);
}

void UdpToRouterConnector::ProcessCommand(const klhelper::CCommand& command)
{
    klasiolib::kludpsm::DispatchOnStrand(m_machine->back, command);
}

void UdpToRouterConnector::Stop()
{
    if (m_machine)
    {
        klasiolib::kludpsm::StopSetUp(*m_machine->back);
    }
}

std::wstring UdpToRouterConnector::DescribeStates() const
{
    return m_machine ? m_machine->back->StateList() : std::wstring();
}

}  // namespace klnetwork

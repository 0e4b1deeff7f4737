// The hole-punch state machine. Its 34-row table needs larger MPL limits
// than boost's preprocessed headers offer, before the first boost include;
// this file is therefore built outside unity batches, in one unit with the
// machine of the connection to the router (see network/CMakeLists.txt).
#define BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
#define BOOST_MPL_LIMIT_VECTOR_SIZE 40
#define BOOST_MPL_LIMIT_MAP_SIZE 40

#include "network/udp/UdpHolePuncher.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <boost/asio/ip/address.hpp>
#include <boost/mpl/back_inserter.hpp>
#include <boost/mpl/copy.hpp>

#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/wire/CommandTypes.h"
#include "network/master/MasterRequest.h"
#include "network/master/UdpConnectivity.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/KLConsoleHandler.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"
#include "network/udp/HolePunchRecords.h"
#include "network/udp/UdpFirewallConsiderationAndroid.h"
#include "network/udp/UdpMachineEngine.h"
#include "network/udp/UdpSendReceiveRegions.h"
#include "settings/network/FeatureMasks.h"
#include "settings/store/ISettings.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace klnetwork
{

using klasiolib::kludpsm::EndpointPtr;
using klasiolib::kludpsm::SendQueue;
using Endpoint = klasiolib::IUdpSocket::Endpoint;

// Events of the hole-punch regions.
struct FirstHandshakeHandled
{
};
struct SecondHandshakeHandled
{
};
struct ReceivedRequestUdp
{
};
struct ReceivedPingOk
{
};
struct PingResponseTimeout
{
};
struct UdpConnReceived
{
    kludp::UdpConnectivity connectivity;
};
struct ReceivedFirstPunch
{
    FlowRecord record;
};
struct PartnerCanSend
{
};
struct PartnerCanReceive
{
};
struct ReceivedFlow
{
    FlowRecord record;
    EndpointPtr sender;
};
struct ReceivedPing
{
    PingRecord record;
    EndpointPtr sender;
};
struct ReceivedSwitchedToUdp
{
};

namespace
{
constexpr std::uint16_t kPingServerPort = 5938;
constexpr std::chrono::seconds kPingResponseTimeout{2};
constexpr std::uint32_t kNewerPartnerVersion = 38;
constexpr std::size_t kLocalAddressCount = 5;
// Two ping servers answer at most once each: 2 x 20 ports.
constexpr std::size_t kMaxConnectivityPorts = 40;
constexpr std::uint16_t kMtuSizes[] = {448, 1008};

std::shared_ptr<klhelper::ISettings> MachineSettings()
{
    return GetSessionEnvironment().settings();
}

int SettingInt(const wchar_t* key)
{
    const auto settings = MachineSettings();
    return settings ? settings->GetInt(key) : 0;
}

std::string SettingText(const wchar_t* key)
{
    const auto settings = MachineSettings();
    return settings ? klhelper::ToUtf8(settings->GetString(key)) : std::string();
}

std::uint32_t SupportedFeatures()
{
    return klclientbase::GetSupportedFeatures(MachineSettings());
}

// The number of public punches: "UDPMaxPunches" as an unsigned number,
// within 1..20.
std::size_t MaxPunches()
{
    const int value = SettingInt(L"UDPMaxPunches");
    if (value < 0)
    {
        return flow::kPortCount;
    }
    return std::clamp<std::size_t>(static_cast<std::size_t>(value), 1, flow::kPortCount);
}

// A numeric IPv4 or IPv6 address (IPv6 may carry a "%" scope); throws
// boost::system::system_error for anything else.
boost::asio::ip::address ParseAddress(const std::string& text)
{
    return boost::asio::ip::make_address(text);
}

std::string EndpointAddressText(const Endpoint& endpoint)
{
    return endpoint.address().to_string();
}

// The addresses an address flow (types 2, 3, 4) names for punches: its
// local addresses and its public one. Pieces that do not parse name none.
std::vector<boost::asio::ip::address> NamedAddresses(const FlowRecord& record)
{
    std::vector<std::string> texts =
        SplitAddressList(ReadText(&record[flow::kLocalAddresses], flow::kLocalAddressesSize));
    texts.push_back(ReadText(&record[flow::kAddress], flow::kAddressSize));
    std::vector<boost::asio::ip::address> addresses;
    for (const std::string& text : texts)
    {
        boost::system::error_code error;
        const boost::asio::ip::address address = boost::asio::ip::make_address(text, error);
        if (!error)
        {
            addresses.push_back(address);
        }
    }
    return addresses;
}

// One host whatever the scope an IPv6 address carries.
bool IsAmong(const boost::asio::ip::address& address,
             const std::vector<boost::asio::ip::address>& hosts)
{
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const boost::asio::ip::address& host)
                       {
                           if (address.is_v6() && host.is_v6())
                           {
                               return address.to_v6().to_bytes() == host.to_v6().to_bytes();
                           }
                           return address == host;
                       });
}

// Each host once: the address flows of one attempt repeat their addresses.
void AddHosts(const std::vector<boost::asio::ip::address>& addresses,
              std::vector<boost::asio::ip::address>& hosts)
{
    for (const auto& address : addresses)
    {
        if (!IsAmong(address, hosts))
        {
            hosts.push_back(address);
        }
    }
}

PartnerRouting RoutingOf(const std::weak_ptr<klasiolib::RemoteSession>& weak)
{
    PartnerRouting routing;
    const auto session = weak.lock();
    if (!session)
    {
        return routing;
    }
    const auto* handler = dynamic_cast<const CommandHandlerRouting*>(&session->GetHandler());
    const std::shared_ptr<KLSessionInformation> information =
        handler != nullptr ? handler->GetSessionInformation() : nullptr;
    if (!information || !information->setup)
    {
        return routing;
    }
    routing.present = true;
    routing.partnerClientId = information->partnerID;
    routing.partnerProtocolVersion = information->setup->partnerVersion;
    routing.meeting = information->connectionMode == 9;
    routing.sessionReporting = information->setup->consoleHandler &&
                               information->setup->consoleHandler->IsSessionReporting();
    return routing;
}

void RequestFromMaster(std::int32_t clientId, std::int32_t threadId,
                       std::function<void(const kludp::UdpConnectivity&)> handler)
{
    const auto settings = MachineSettings();
    GetUDPConnectivity(clientId, threadId, std::move(handler), CurrentMasterRoute(settings.get()));
}
}  // namespace

// This machine's public reachability as the ping servers (or the master)
// saw it, and the byte it echoes to the partner.
struct HolePunchConnectivity
{
    bool unknown = true;
    std::uint8_t byteA = 0;
    std::uint8_t byteB = 0;
    std::uint8_t echoed = 0;
    std::uint16_t valueC = 0;
    std::uint16_t flags = 0;
    std::string address;
    std::vector<std::uint16_t> ports;
};

class HolePunchSMFront : public klasiolib::kludpsm::MachineEngine<HolePunchSMFront>,
                         public klasiolib::UdpConnectionCreatorBackend
{
public:
    using Back = klasiolib::kludpsm::MachineEngine<HolePunchSMFront>::Back;
    using Request = UdpHolePuncher::ConnectivityRequest;
    using none = boost::msm::front::none;

    HolePunchSMFront(std::shared_ptr<HolePunchingConnection> connection, bool initiator,
                     ResultCallback result, FinishedCallback finished, Request request)
        : UdpConnectionCreatorBackend(connection, initiator, std::move(result),
                                      std::move(finished)),
          m_connection(std::move(connection)),
          m_request(request ? std::move(request) : Request(&RequestFromMaster))
    {
    }

    struct PunchingFlag
    {
    };
    struct SendPossibleFlag
    {
    };
    struct ReceivePossibleFlag
    {
    };

    // States of regions 3 and 4.
    struct InitialState : boost::msm::front::state<>
    {
    };
    struct WaitingForHandshake : boost::msm::front::state<>
    {
    };
    struct WaitForUdpRequest : boost::msm::front::state<>
    {
    };
    struct SendingMasterPings : boost::msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.Log(L"sending master pings ...", klhelper::LogLevelInfo);
        }
    };
    struct WaitingForPingResponse : boost::msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            klasiolib::kludpsm::StartStateTimer(timer, fsm, kPingResponseTimeout,
                                                L"timeout waiting for ping response",
                                                PingResponseTimeout{});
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
    };
    struct WaitingForUdpConn : boost::msm::front::state<>
    {
    };
    struct Punching : boost::msm::front::state<>
    {
        typedef boost::mpl::vector1<PunchingFlag> flag_list;
    };
    struct PunchReceived : boost::msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.Log(L"received punch", klhelper::LogLevelInfo);
        }
    };
    struct SendPossible : boost::msm::front::state<>
    {
        typedef boost::mpl::vector1<SendPossibleFlag> flag_list;
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.Log(L"UDP send possible", klhelper::LogLevelInfo);
        }
    };
    struct ReceivePossible : boost::msm::front::state<>
    {
        typedef boost::mpl::vector1<ReceivePossibleFlag> flag_list;
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.Log(L"UDP receive possible", klhelper::LogLevelInfo);
        }
    };
    struct SendReceivePossible : boost::msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.Log(L"send/receive possible", klhelper::LogLevelInfo);
            if (fsm.Emerging().IsActive())
            {
                fsm.ProcessEvent(klasiolib::kludpsm::Succeeded{});
            }
        }
    };
    struct HandlingPingsAndFlows : boost::msm::front::state<>
    {
    };

    // The start decision: the partner's version and this side's role.
    template <bool Newer, bool Initiator>
    struct StartGuard
    {
        template <class Event, class Fsm, class Source, class Target>
        bool operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            return fsm.IsPartnerNewer() == Newer && fsm.IsRequester() == Initiator;
        }
    };

#define KL_HOLE_PUNCH_ACTION(Name, Call)                                      \
    struct Name                                                               \
    {                                                                         \
        template <class Event, class Fsm, class Source, class Target>         \
        void operator()(const Event& event, Fsm& fsm, Source&, Target&) const \
        {                                                                     \
            (void)event;                                                      \
            fsm.Call;                                                         \
        }                                                                     \
    }
    KL_HOLE_PUNCH_ACTION(DoStartMasterPings, StartMasterPings());
    KL_HOLE_PUNCH_ACTION(DoSendHandshake, SendHandshake());
    KL_HOLE_PUNCH_ACTION(DoStartPunching, StartPunching());
    KL_HOLE_PUNCH_ACTION(DoRequestUdpConn, RequestUdpConn());
    KL_HOLE_PUNCH_ACTION(DoAdoptConnectivity, AdoptMasterConnectivity(event.connectivity));
    KL_HOLE_PUNCH_ACTION(DoPunchBack, SendUDPPunches(event.record));
    KL_HOLE_PUNCH_ACTION(DoHandlePing, HandlePing(event));
    KL_HOLE_PUNCH_ACTION(DoHandleFlow, HandleFlow(event));
    KL_HOLE_PUNCH_ACTION(DoNotifySwitched, NotifyPartnerSwitchedToUdp());
#undef KL_HOLE_PUNCH_ACTION

    template <class Source, class Event, class Target, class Action = none, class Guard = none>
    using Row = boost::msm::front::Row<Source, Event, Target, Action, Guard>;
    using Defer = klasiolib::kludpsm::Defer;

    typedef boost::mpl::vector<
        Row<HandlingPingsAndFlows, ReceivedPing, none, DoHandlePing>,
        Row<HandlingPingsAndFlows, ReceivedFlow, none, DoHandleFlow>,
        Row<HandlingPingsAndFlows, ReceivedSwitchedToUdp, none, DoNotifySwitched>,
        Row<InitialState, none, WaitForUdpRequest, none, StartGuard<false, false>>,
        Row<InitialState, none, SendingMasterPings, DoStartMasterPings, StartGuard<false, true>>,
        Row<InitialState, none, WaitingForHandshake, none, StartGuard<true, false>>,
        Row<InitialState, none, WaitingForHandshake, DoSendHandshake, StartGuard<true, true>>,
        Row<WaitingForHandshake, FirstHandshakeHandled, WaitForUdpRequest>,
        Row<WaitingForHandshake, SecondHandshakeHandled, SendingMasterPings, DoStartMasterPings>,
        Row<WaitForUdpRequest, ReceivedRequestUdp, SendingMasterPings, DoStartMasterPings>,
        Row<SendingMasterPings, klasiolib::kludpsm::AllPacketsSent, WaitingForPingResponse>,
        Row<WaitingForPingResponse, ReceivedPingOk, Punching, DoStartPunching>,
        Row<WaitingForPingResponse, PingResponseTimeout, WaitingForUdpConn, DoRequestUdpConn>,
        Row<WaitingForUdpConn, UdpConnReceived, Punching, DoAdoptConnectivity>,
        Row<Punching, ReceivedFirstPunch, PunchReceived, DoPunchBack>,
        Row<Punching, PartnerCanReceive, none, Defer>,
        Row<PunchReceived, PartnerCanSend, ReceivePossible>,
        Row<PunchReceived, PartnerCanReceive, SendPossible>,
        Row<SendPossible, PartnerCanSend, SendReceivePossible>,
        Row<SendPossible, PartnerCanReceive, none>,
        Row<ReceivePossible, PartnerCanReceive, SendReceivePossible>,
        Row<ReceivePossible, PartnerCanSend, none>, Row<SendReceivePossible, PartnerCanSend, none>,
        Row<SendReceivePossible, PartnerCanReceive, none>>
        OwnRows;
    typedef typename boost::mpl::copy<
        OwnRows, boost::mpl::back_inserter<klasiolib::kludpsm::Rows<HolePunchSMFront>::type>>::type
        transition_table;
    typedef boost::mpl::vector<klasiolib::kludpsm::AllOk, klasiolib::kludpsm::NotReceiving,
                               klasiolib::kludpsm::ReadyToSend, HandlingPingsAndFlows, InitialState>
        initial_state;

    // --- What the shared regions use.
    HolePunchingConnection& Emerging()
    {
        return *m_connection;
    }
    std::shared_ptr<Back> SharedMachine()
    {
        return std::static_pointer_cast<Back>(
            static_cast<UdpConnectionCreatorBackend&>(Machine()).shared_from_this());
    }

    // A partner command, from the session (no sender) or a datagram.
    void DispatchCmd(const klhelper::CCommand& command, const EndpointPtr& sender)
    {
        const std::uint16_t type = command.GetCommandType();
        switch (type)
        {
            case klhelper::CMD_DISCONNECT_SWITCHEDTOUDP:
            case klhelper::CMD_UDPFLOWCONTROL:
                // Only the session is a checked path; any host can send a
                // datagram.
                if (sender)
                {
                    Log(klhelper::LogFormat(L"UHP.DispatchCmd: ccmd type %1% only over the "
                                            L"session") %
                            type,
                        klhelper::LogLevelVerbose);
                    return;
                }
                if (type == klhelper::CMD_DISCONNECT_SWITCHEDTOUDP)
                {
                    ProcessEvent(ReceivedSwitchedToUdp{});
                }
                else if (const auto record = FlowRecordOf(command))
                {
                    ProcessEvent(ReceivedFlow{*record, sender});
                }
                return;
            case klhelper::CMD_UDPPING:
                if (const auto record = PingRecordOf(command))
                {
                    ProcessEvent(ReceivedPing{*record, sender});
                }
                return;
            default:
                Log(klhelper::LogFormat(L"UHP.DispatchCmd: ignore ccmd type %1%") % type,
                    klhelper::LogLevelWarning);
        }
    }

    bool IsPartnerNewer() const
    {
        return m_connection->GetPartnerProtocolVersion() > kNewerPartnerVersion ||
               m_connection->IsMeeting();
    }

    // The outside stop: every region's exit with a failure, region 0 first.
    void StopMachine()
    {
        const klasiolib::kludpsm::FatalError stop;
        if (IsCurrent<klasiolib::kludpsm::AllOk>(0))
        {
            Machine().template get_state<klasiolib::kludpsm::AllOk&>().on_exit(stop, Machine());
        }
        if (IsCurrent<WaitingForPingResponse>(4))
        {
            Machine().template get_state<WaitingForPingResponse&>().on_exit(stop, Machine());
        }
        DiscardDeferred();
    }

    // --- Actions.
    void SendFlow(const FlowRecord& record)
    {
        m_connection->SendViaSession(MakeFlowCommand(record));
    }

    void SendFlowType(std::uint8_t type)
    {
        FlowRecord record{};
        record[flow::kType] = type;
        SendFlow(record);
    }

    void SendHandshake()
    {
        Log(L"send handshake", klhelper::LogLevelInfo);
        FlowRecord record{};
        record[flow::kType] = UDPFLOW_HANDSHAKE;
        WriteU32(&record[flow::kThreadOrFeatures], SupportedFeatures());
        WriteU16(&record[flow::kAddress], m_connection->GetLocalID());
        record[flow::kByteA] = static_cast<std::uint8_t>(SettingInt(L"UDPPingVersion"));
        SendFlow(record);
    }

    void NotifyPartnerSwitchedToUdp()
    {
        Log(L"UHP.CMD_DISCONNECT_SWITCHEDTOUDP received", klhelper::LogLevelInfo);
        ProcessEvent(klasiolib::kludpsm::Succeeded{});
    }

    void ApplyHandshake(const FlowRecord& record)
    {
        m_connection->SetHandshakeByte(record[flow::kByteA]);
        const std::uint32_t features = ReadU32(&record[flow::kThreadOrFeatures]);
        const auto flags = static_cast<std::uint16_t>(features);
        m_connection->ApplyActiveFlag(flags);
        m_connection->ApplyWideFlag(flags);
        m_connection->ApplyTransmissionFlag(flags);
        m_connection->SetPartnerID(ReadU16(&record[flow::kAddress]));
    }

    void ProcessHandshake(const FlowRecord& record)
    {
        Log(L"ProcessHandshake", klhelper::LogLevelInfo);
        ApplyHandshake(record);
        const int own = SettingInt(L"UDPPingVersion");
        const std::uint8_t version = static_cast<std::uint8_t>(
            std::min<int>(m_connection->GetHandshakeByte(), std::max(own, 0)));
        m_connection->SetHandshakeByte(version);
        FlowRecord reply{};
        reply[flow::kType] = UDPFLOW_HANDSHAKE_REPLY;
        WriteU32(&reply[flow::kThreadOrFeatures], SupportedFeatures());
        WriteU16(&reply[flow::kAddress], m_connection->GetLocalID());
        reply[flow::kByteA] = version;
        SendFlow(reply);
        ProcessEvent(FirstHandshakeHandled{});
    }

    void ProcessHandshake2(const FlowRecord& record)
    {
        Log(L"ProcessHandshake2", klhelper::LogLevelInfo);
        ApplyHandshake(record);
        if (m_connection->GetHandshakeByte() > SettingInt(L"UDPPingVersion"))
        {
            m_connection->SetHandshakeByte(0);
        }
        ProcessEvent(SecondHandshakeHandled{});
    }

    void AdoptConnectionId(std::uint32_t threadId)
    {
        if (m_connection->IsActive())
        {
            return;
        }
        m_connection->SetPartnerID(
            static_cast<std::uint16_t>((threadId & 0xFFFF) + m_connection->GetPartnerClientId()));
    }

    void StartMasterPings()
    {
        const std::string first = SettingText(L"UDPPingdestination1");
        const std::string second = SettingText(L"UDPPingdestination2");
        if (first.empty() || second.empty())
        {
            ProcessEvent(klasiolib::kludpsm::FatalError{});
            return;
        }
        ProcessEvent(klasiolib::kludpsm::StartReceiving{});
        SendMasterPings(first, second);
    }

    void SendMasterPings(const std::string& first, const std::string& second)
    {
        const Endpoint destinations[] = {Endpoint(ParseAddress(first), kPingServerPort),
                                         Endpoint(ParseAddress(second), kPingServerPort)};
        auto queue = std::make_shared<klasiolib::kludpsm::NextPacket::Queue>();
        m_pingServers.clear();
        for (int i = 0; i < 2; ++i)
        {
            PingRecord record{};
            record[ping::kKind] =
                static_cast<std::uint8_t>(i == 0 ? PingKindMaster1 : PingKindMaster2);
            WriteU16(&record[ping::kVersionOrFlags], ping::kMasterPingVersion);
            WriteU32(&record[ping::kClientId], static_cast<std::uint32_t>(SettingInt(L"ClientID")));
            WriteU32(&record[ping::kThreadId], m_connection->GetConnectionNumber());
            queue->push_back({m_connection->CreateBuffer(MakePingCommand(record, kPingRecordSize)),
                              destinations[i], 0});
            m_pingServers.push_back(destinations[i]);
        }
        ProcessEvent(klasiolib::kludpsm::SendingStarted{queue});
    }

    void RequestUdpConn()
    {
        if (!GetSessionEnvironment().onlineProxy())
        {
            Log(L"RequestUdpConn: Kolmarinth is offline", klhelper::LogLevelCritical);
            return;
        }
        const std::weak_ptr<UdpConnectionCreatorBackend> weak = SharedMachine();
        const std::shared_ptr<HolePunchingConnection> connection = m_connection;
        m_request(
            SettingInt(L"ClientID"), static_cast<std::int32_t>(m_connection->GetConnectionNumber()),
            [weak, connection](const kludp::UdpConnectivity& answer)
            {
                connection->GetStrand().Dispatch(
                    [weak, answer]
                    {
                        if (const auto backend = weak.lock())
                        {
                            static_cast<Back&>(*backend).ProcessEvent(UdpConnReceived{answer});
                        }
                    });
            });
    }

    // The master's answer replaces the whole record, ports included; its
    // first port entry is never filled.
    void AdoptMasterConnectivity(const kludp::UdpConnectivity& answer)
    {
        HolePunchConnectivity record;
        record.unknown = answer.undetermined;
        record.byteA = answer.initValue1;
        record.byteB = answer.initValue2;
        record.valueC = answer.initPort;
        record.flags = answer.secondPort;
        record.address = answer.address;
        for (std::size_t i = 1; i < answer.ports.size(); ++i)
        {
            record.ports.push_back(answer.ports[i]);
        }
        while (!record.ports.empty() && record.ports.back() == 0)
        {
            record.ports.pop_back();
        }
        m_connectivity = record;
        LogConnectivity();
        StartPunching();
    }

    void LogConnectivity()
    {
        std::wstring line = L"connectivity: a=" + klhelper::Utf8ToWString(m_connectivity.address);
        for (const std::uint16_t port : m_connectivity.ports)
        {
            if (port == 0)
            {
                break;
            }
            line += L" p=" + std::to_wstring(port);
        }
        Log(line, klhelper::LogLevelInfo);
    }

    void StartPunching()
    {
        Log(L"punching", klhelper::LogLevelInfo);
        m_connection->ApplyDetachFlags(m_connectivity.flags);
        if (!m_connection->IsUdpAllowed())
        {
            ProcessEvent(klasiolib::kludpsm::FatalError{});
        }
        if (IsRequester())
        {
            Log(L"PingOK.RequestUDP", klhelper::LogLevelInfo);
            Log(L"send UDPFLOW_REQUESTUDP", klhelper::LogLevelInfo);
            FlowRecord record{};
            record[flow::kType] = UDPFLOW_REQUESTUDP;
            record[flow::kByteB] = m_connectivity.byteB;
            SendFlow(record);
        }
        else
        {
            Log(L"PingOK.PunchInit", klhelper::LogLevelInfo);
            SendAddressFlow(UDPFLOW_PUNCHINIT);
        }
    }

    void SendAddressFlow(std::uint8_t type)
    {
        FlowRecord record{};
        record[flow::kType] = type;
        WriteU32(&record[flow::kThreadOrFeatures], m_connection->GetConnectionNumber());
        WriteText(&record[flow::kAddress], flow::kAddressSize, m_connectivity.address, 15);
        for (std::size_t i = 0; i < m_connectivity.ports.size() && i < flow::kPortCount; ++i)
        {
            WriteU16(&record[flow::kPorts + 2 * i], m_connectivity.ports[i]);
        }
        boost::system::error_code error;
        const Endpoint local = m_connection->GetLocalEndpoint(error);
        if (!error)
        {
            WriteText(&record[flow::kLocalAddresses], flow::kLocalAddressesSize,
                      klhelper::ToUtf8(klhelper::GetLocalIPList(kLocalAddressCount)), 79);
            WriteU16(&record[flow::kLocalPortOrSize], local.port());
        }
        if (m_connectivity.byteA != 0)
        {
            record[flow::kByteA] = m_connectivity.byteA;
            record[flow::kByteB] = m_connectivity.byteB;
        }
        AddHosts(NamedAddresses(record), m_announcedHere);
        SendFlow(record);
    }

    void HandlePing(const ReceivedPing& event)
    {
        const PingRecord& record = event.record;
        switch (record[ping::kKind])
        {
            case PingKindConnectivity:
                HandleConnectivityAnswer(event);
                return;
            case PingKindMtuTest:
                if (event.sender)
                {
                    HandleMtuTest(record, *event.sender);
                }
                return;
            case PingKindPunch:
                if (event.sender)
                {
                    HandlePunch(record, *event.sender);
                }
                return;
            default:
                Log(klhelper::LogFormat(L"UHP.HandlePing unhandled ping %1%!") %
                        static_cast<int>(record[ping::kKind]),
                    klhelper::LogLevelWarning);
        }
    }

    // Taken only from the two ping servers pinged: anyone else could feed
    // this machine a public address.
    void HandleConnectivityAnswer(const ReceivedPing& event)
    {
        if (!event.sender || std::find(m_pingServers.begin(), m_pingServers.end(), *event.sender) ==
                                 m_pingServers.end())
        {
            Log(L"UHP.HandlePing connectivity answer from an unknown sender",
                klhelper::LogLevelVerbose);
            return;
        }
        const PingRecord& record = event.record;
        m_connectivity.unknown = false;
        m_connectivity.address = ReadText(&record[ping::kAddress], ping::kAddressSize);
        m_connectivity.valueC = ReadU16(&record[ping::kValueC]);
        m_connectivity.flags = ReadU16(&record[ping::kVersionOrFlags]);
        m_connectivity.byteA = record[ping::kByteA];
        m_connectivity.byteB = record[ping::kByteB];
        for (std::size_t i = 0;
             i < ping::kPortCount && m_connectivity.ports.size() < kMaxConnectivityPorts; ++i)
        {
            m_connectivity.ports.push_back(ReadU16(&record[ping::kPorts + 2 * i]));
        }
        LogConnectivity();
        ProcessEvent(ReceivedPingOk{});
    }

    // An MTU test counts only from an endpoint whose punch this side took:
    // the partner aims its tests at the destinations its punches reached,
    // from the same socket. Any other host answered here would make the
    // partner take a UDP path that does not exist.
    void HandleMtuTest(const PingRecord& record, const Endpoint& sender)
    {
        if (std::find(m_punchSenders.begin(), m_punchSenders.end(), sender) == m_punchSenders.end())
        {
            Log(klhelper::LogFormat(L"MTU test dropped a=%1%:%2%") % EndpointAddressText(sender) %
                    sender.port(),
                klhelper::LogLevelVerbose);
            m_connection->GetConnection()->CountEvent(
                klasiolib::UdpStatisticsCollector::WrongAddress);
            return;
        }
        AnswerMtuTest(record);
    }

    void AnswerMtuTest(const PingRecord& record)
    {
        const std::uint16_t size = ReadU16(&record[ping::kMtuSize]);
        Log(klhelper::LogFormat(L"send UDPFLOW_MTUTESTRECEIVED (size = %1%)") % size,
            klhelper::LogLevelInfo);
        FlowRecord answer{};
        answer[flow::kType] = UDPFLOW_MTUTESTRECEIVED;
        WriteU16(&answer[flow::kLocalPortOrSize], size);
        SendFlow(answer);
    }

    // A punch belongs to this attempt when it names an address this side
    // announced and comes from a host the partner announced; its port may
    // differ, as a NAT may map it anew. Any other host, one that returns the
    // partners' own punches to them say, would otherwise become the peer.
    bool IsPunchOfThisAttempt(const PingRecord& punch, const Endpoint& sender) const
    {
        boost::system::error_code error;
        const boost::asio::ip::address named = boost::asio::ip::make_address(
            ReadText(&punch[ping::kAddress], ping::kAddressSize), error);
        return !error && IsAmong(named, m_announcedHere) &&
               IsAmong(sender.address(), m_announcedByPartner);
    }

    void HandlePunch(const PingRecord& punch, const Endpoint& sender)
    {
        const std::string address = EndpointAddressText(sender);
        if (!IsPunchOfThisAttempt(punch, sender))
        {
            Log(klhelper::LogFormat(L"punch dropped a=%1%:%2%") % address % sender.port(),
                klhelper::LogLevelVerbose);
            m_connection->GetConnection()->CountEvent(
                klasiolib::UdpStatisticsCollector::WrongAddress);
            return;
        }
        if (std::find(m_punchSenders.begin(), m_punchSenders.end(), sender) == m_punchSenders.end())
        {
            m_punchSenders.push_back(sender);
        }
        FlowRecord record{};
        WriteU16(&record[flow::kPorts], sender.port());
        WriteText(&record[flow::kAddress], flow::kAddressSize, address, 15);
        record[flow::kByteA] = m_connectivity.byteA;
        record[flow::kByteB] = m_connectivity.echoed;
        WriteU32(&record[flow::kThreadOrFeatures], m_connection->GetConnectionNumber());
        if (IsFlagActive<PunchingFlag>())
        {
            Log(klhelper::LogFormat(L"punch received a=%1%:%2%") % address % sender.port(),
                klhelper::LogLevelInfo);
            ProcessEvent(ReceivedFirstPunch{record});
        }
        else
        {
            Log(klhelper::LogFormat(L"punch ignored a=%1%:%2%") % address % sender.port(),
                klhelper::LogLevelInfo);
        }
        std::memcpy(&record[flow::kPorts], &punch[ping::kPorts], 2);
        std::memcpy(&record[flow::kAddress], &punch[ping::kAddress], flow::kAddressSize);
        record[flow::kType] = UDPFLOW_PUNCHRECEIVED;
        Log(L"send UDPFLOW_PUNCHRECEIVED", klhelper::LogLevelInfo);
        SendFlow(record);
    }

    void HandleFlow(const ReceivedFlow& event)
    {
        const FlowRecord& record = event.record;
        const std::uint8_t type = record[flow::kType];
        switch (type)
        {
            case UDPFLOW_REQUESTUDP:
                ProcessEvent(ReceivedRequestUdp{});
                break;
            case UDPFLOW_PUNCHINIT:
            {
                AdoptPartnerHosts(record);
                const std::uint32_t thread = ReadU32(&record[flow::kThreadOrFeatures]);
                m_connection->SetRequestValue(thread);
                AdoptConnectionId(thread);
                m_connectivity.echoed = record[flow::kByteB];
                SendUDPPunches(record);
                SendAddressFlow(UDPFLOW_PUNCHINIT_REPLY);
                break;
            }
            case UDPFLOW_PUNCHINIT_REPLY:
            {
                AdoptPartnerHosts(record);
                const std::uint32_t thread = ReadU32(&record[flow::kThreadOrFeatures]);
                m_connection->SetRequestValue(thread);
                AdoptConnectionId(thread);
                SendUDPPunches(record);
                if (IsFlagActive<PunchingFlag>())
                {
                    SendAddressFlow(UDPFLOW_PUNCHINIT_ACK);
                }
                break;
            }
            case UDPFLOW_PUNCHINIT_ACK:
                AdoptPartnerHosts(record);
                SendUDPPunches(record);
                break;
            case UDPFLOW_PUNCHRECEIVED:
            {
                const auto address =
                    ParseAddress(ReadText(&record[flow::kAddress], flow::kAddressSize));
                m_connection->GetRemoteEndpoint() =
                    Endpoint(address, ReadU16(&record[flow::kPorts]));
                SendMtuTest();
                break;
            }
            case UDPFLOW_MTUTESTRECEIVED:
                HandleMtuAnswer(record);
                break;
            case UDPFLOW_UDPSENDPOSSIBLE:
                if (IsFlagActive<SendPossibleFlag>() && !IsFlagActive<ReceivePossibleFlag>())
                {
                    Log(L"send UDPFLOW_UDP_PREPARE_SWITCHTOUDP 2", klhelper::LogLevelInfo);
                    SendFlowType(UDPFLOW_UDP_PREPARE_SWITCHTOUDP);
                }
                ProcessEvent(PartnerCanSend{});
                break;
            case UDPFLOW_UDP_PREPARE_SWITCHTOUDP:
                Log(L"UDP prepare switch received", klhelper::LogLevelInfo);
                SetSwitchPrepared(true);
                ProcessEvent(klasiolib::kludpsm::Succeeded{});
                break;
            case UDPFLOW_DISCONNECT_SWITCHEDTOUDP:
                Log(L"UDPFLOW_DISCONNECT_SWITCHEDTOUDP received from partner",
                    klhelper::LogLevelInfo);
                m_connection->SetPartnerSwitchedToUdp();
                ProcessEvent(klasiolib::kludpsm::Succeeded{});
                break;
            case UDPFLOW_HANDSHAKE:
                ProcessHandshake(record);
                break;
            case UDPFLOW_HANDSHAKE_REPLY:
                ProcessHandshake2(record);
                break;
            default:
                klhelper::Log(klhelper::LogFormat(L"UHP.HandleFlow unhandled flow %1%!") %
                                  static_cast<int>(type),
                              klhelper::LogLevelWarning);
        }
    }

    void AdoptPartnerHosts(const FlowRecord& record)
    {
        AddHosts(NamedAddresses(record), m_announcedByPartner);
    }

    void HandleMtuAnswer(const FlowRecord& record)
    {
        m_connection->SetMaxPacketSize(
            static_cast<std::uint16_t>(ReadU16(&record[flow::kLocalPortOrSize]) + 80));
        if (!IsRequester())
        {
            Log(L"send UDPFLOW_UDPSENDPOSSIBLE", klhelper::LogLevelInfo);
            SendFlowType(UDPFLOW_UDPSENDPOSSIBLE);
            return;
        }
        if (IsFlagActive<PunchingFlag>())
        {
            Log(L"Got mtu test response before punch.", klhelper::LogLevelWarning);
            // The partner took a punch of ours, so it answers datagrams from
            // here, but every punch it sent this way was lost and nothing
            // else would make it punch again before the set-up times out:
            // repeat the reply that made it punch.
            Log(L"send UDPFLOW_PUNCHINIT_REPLY again", klhelper::LogLevelInfo);
            SendAddressFlow(UDPFLOW_PUNCHINIT_REPLY);
        }
        if (IsFlagActive<ReceivePossibleFlag>() && !IsFlagActive<SendPossibleFlag>())
        {
            Log(L"send UDPFLOW_UDP_PREPARE_SWITCHTOUDP", klhelper::LogLevelInfo);
            SendFlowType(UDPFLOW_UDP_PREPARE_SWITCHTOUDP);
        }
        ProcessEvent(PartnerCanReceive{});
    }

    // Every task is built before any is sent: an address that does not
    // parse throws here and no punch of the record leaves.
    void SendUDPPunches(const FlowRecord& record)
    {
        Log(L"SendUDPPunches", klhelper::LogLevelInfo);
        m_connection->ConsiderFirewall();
        auto queue = std::make_shared<klasiolib::kludpsm::NextPacket::Queue>();
        PingRecord punch{};
        punch[ping::kKind] = PingKindPunch;
        const std::string local =
            ReadText(&record[flow::kLocalAddresses], flow::kLocalAddressesSize);
        const std::uint16_t localPort = ReadU16(&record[flow::kLocalPortOrSize]);
        for (const std::string& piece : SplitAddressList(local))
        {
            WriteText(&punch[ping::kAddress], ping::kAddressSize, piece, 15);
            WriteU16(&punch[ping::kPorts], localPort);
            auto buffer = m_connection->CreateBuffer(MakePingCommand(punch, kPingRecordSize));
            queue->push_back({buffer, Endpoint(ParseAddress(piece), localPort), 0});
        }
        const std::string publicAddress = ReadText(&record[flow::kAddress], flow::kAddressSize);
        if (!publicAddress.empty())
        {
            for (const std::uint16_t port :
                 LeadingPorts(&record[flow::kPorts], flow::kPortCount, MaxPunches()))
            {
                WriteText(&punch[ping::kAddress], ping::kAddressSize, publicAddress, 16);
                WriteU16(&punch[ping::kPorts], port);
                auto buffer = m_connection->CreateBuffer(MakePingCommand(punch, kPingRecordSize));
                queue->push_back({buffer, Endpoint(ParseAddress(publicAddress), port), 0});
            }
        }
        ProcessEvent(klasiolib::kludpsm::SendingStarted{queue});
    }

    void SendMtuTest()
    {
        auto queue = std::make_shared<klasiolib::kludpsm::NextPacket::Queue>();
        for (const std::uint16_t size : kMtuSizes)
        {
            queue->push_back(MakeMtuTestTask(size));
        }
        ProcessEvent(klasiolib::kludpsm::SendingStarted{queue});
    }

    klasiolib::kludpsm::NextPacket::SendTask MakeMtuTestTask(std::uint16_t size)
    {
        PingRecord record{};
        record[ping::kKind] = PingKindMtuTest;
        WriteU32(&record[ping::kClientId], static_cast<std::uint32_t>(SettingInt(L"ClientID")));
        WriteU32(&record[ping::kThreadId], m_connection->GetConnectionNumber());
        WriteU16(&record[ping::kMtuSize], size);
        return {m_connection->CreateBuffer(MakePingCommand(record, size)),
                m_connection->GetRemoteEndpoint(), 1};
    }

private:
    std::shared_ptr<HolePunchingConnection> m_connection;
    const Request m_request;
    HolePunchConnectivity m_connectivity;
    std::vector<Endpoint> m_pingServers;
    // What the address flows of this attempt named: this side's, and the
    // partner's.
    std::vector<boost::asio::ip::address> m_announcedHere;
    std::vector<boost::asio::ip::address> m_announcedByPartner;
    // Where the punches this side took came from, each once: the only
    // senders of MTU tests it answers.
    std::vector<Endpoint> m_punchSenders;
};

struct UdpHolePuncher::Machine
{
    std::shared_ptr<HolePunchSMFront::Back> back;
};

UdpHolePuncher::UdpHolePuncher() = default;
UdpHolePuncher::~UdpHolePuncher() = default;

void UdpHolePuncher::SetUp(std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
                           ResultCallback result, FinishedCallback finished)
{
    const std::weak_ptr<klasiolib::RemoteSession> weak = session;
    SetUpWith(
        klasiolib::CUdpConnection::LegacyFactory(), session, [weak] { return RoutingOf(weak); },
        CreateUdpFirewallConsideration(), onOwnInitiative, std::move(result), std::move(finished));
}

void UdpHolePuncher::SetUpWith(std::shared_ptr<klasiolib::CUdpConnection> udp,
                               std::shared_ptr<klasiolib::IRemoteSender> sender,
                               HolePunchingConnection::RoutingSource routing,
                               std::shared_ptr<klasiolib::UdpFirewallConsideration> consideration,
                               bool onOwnInitiative, ResultCallback result,
                               FinishedCallback finished, ConnectivityRequest request)
{
    m_connection = std::make_shared<HolePunchingConnection>(
        std::move(udp), std::move(sender), std::move(routing), std::move(consideration));
    m_machine = std::make_shared<Machine>();
    m_machine->back = std::make_shared<HolePunchSMFront::Back>(
        m_connection, onOwnInitiative, std::move(result), std::move(finished), std::move(request));
    SetMachine(m_machine->back, m_connection);
}

void UdpHolePuncher::Start()
{
    klasiolib::kludpsm::StartOnStrand(m_machine->back);
}

void UdpHolePuncher::ProcessCommand(const klhelper::CCommand& command)
{
    klasiolib::kludpsm::DispatchOnStrand(m_machine->back, command);
}

void UdpHolePuncher::Stop()
{
    if (m_machine)
    {
        klasiolib::kludpsm::StopSetUp(*m_machine->back);
    }
}

bool UdpHolePuncher::HasPartnerSwitchedToUdp() const
{
    return m_connection && m_connection->PartnerSwitchedToUdp();
}

std::wstring UdpHolePuncher::DescribeStates() const
{
    return m_machine ? m_machine->back->StateList() : std::wstring();
}

}  // namespace klnetwork

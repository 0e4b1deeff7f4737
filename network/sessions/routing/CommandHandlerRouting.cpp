#include "network/sessions/routing/CommandHandlerRouting.h"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/CClientBandwidthEstimator.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/udp/CarrierProducerContainerClient.h"
#include "settings/store/ISettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"

namespace klnetwork
{

// The record's view of its transport session, for the secure channel.
class TransportSessionView : public ITransportSession
{
public:
    explicit TransportSessionView(std::weak_ptr<klasiolib::RemoteSession> session)
        : m_session(std::move(session))
    {
    }
    void Post(std::function<void()> function) override
    {
        if (const auto session = m_session.lock())
        {
            session->GetStrand().Post(std::move(function));
        }
    }
    bool IsDefaultCarrierEnding() override
    {
        const auto session = m_session.lock();
        return !session || session->IsDefaultCarrierEnding();
    }
    void RequestNewCarrier(int carrierType, int producer) override
    {
        if (const auto session = m_session.lock())
        {
            session->RequestNewCarrier(static_cast<std::uint32_t>(carrierType), producer != 0);
        }
    }

private:
    std::weak_ptr<klasiolib::RemoteSession> m_session;
};

namespace
{
constexpr std::uint32_t kRtCurrentCarrier = 1000;
constexpr std::uint32_t kRtUdpToPartner = 2;
constexpr std::uint32_t kRtVersion2Flag = 0x10000;
constexpr std::uint32_t kRtInstantSupportServedFlag = 0x2;
constexpr std::size_t kRtRouterHostOffset = 8;
constexpr std::size_t kRtRouterHostLength = 35;
constexpr std::uint8_t kRtReconnectWaiting = 1;
constexpr std::uint8_t kRtReconnectBack = 0;

// A routed connection of the kind whose handler holds the record, and the
// record its transport session; null when the transport makes none.
CommandHandlerRouting* NewRoutedConnection(klasiolib::IConnection::PortIndex protocol,
                                           const std::shared_ptr<KLSessionInformation>& session,
                                           std::shared_ptr<klasiolib::IConnection>& connection)
{
    connection = klasiolib::IConnection::CreateConnection(
        protocol, static_cast<int>(klasiolib::SessionType::SessionType_RoutingSession),
        CommandHandlerRouting::Factories());
    const auto transport = connection ? connection->GetRemoteSession() : nullptr;
    if (!transport)
    {
        return nullptr;
    }
    auto* handler = dynamic_cast<CommandHandlerRouting*>(&transport->GetHandler());
    handler->SetSession(session);
    handler->AttachTransport();
    return handler;
}
}  // namespace

std::string RouterHostOfRequest(const klhelper::ByteArrayTuple& request)
{
    if (request.Length() < kRtRouterHostOffset)
    {
        return std::string();
    }
    const auto* host = reinterpret_cast<const char*>(request.Data() + kRtRouterHostOffset);
    const std::size_t available =
        std::min<std::size_t>(kRtRouterHostLength, request.Length() - kRtRouterHostOffset);
    std::size_t length = 0;
    while (length < available && host[length] != '\0')
    {
        ++length;
    }
    return std::string(host, length);
}

CommandHandlerRouting::CommandHandlerRouting(klasiolib::RemoteSession& session)
    : IProcessCommandHandler(session)
{
}

CommandHandlerRouting::~CommandHandlerRouting()
{
    m_negotiation.reset();
    m_connectCallback = nullptr;
    m_session.reset();
}

klasiolib::RemoteSessionFactories CommandHandlerRouting::Factories()
{
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [](klasiolib::RemoteSession& session) {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new CommandHandlerRouting(session));
    };
    factories.carrierProducers = &CarrierProducerContainerClient::Create;
    return factories;
}

std::shared_ptr<klasiolib::RemoteSession> CommandHandlerRouting::CreateActiveSession(
    const std::wstring& routerAddress, klasiolib::IConnection::PortIndex protocol,
    const std::shared_ptr<KLSessionInformation>& session, ConnectCallback callback)
{
    const SessionEnvironment environment = GetSessionEnvironment();
    const auto proxy = environment.onlineProxy();
    if (!proxy)
    {
        ReportOffline(L"CommandHandlerRouting::CreateActiveSession", callback);
        return nullptr;
    }
    std::shared_ptr<klasiolib::IConnection> connection;
    CommandHandlerRouting* const handler = NewRoutedConnection(protocol, session, connection);
    if (!handler)
    {
        return nullptr;
    }
    const auto transport = connection->GetRemoteSession();
    handler->SetActive(true);
    handler->SetConnectCallback(std::move(callback));
    const std::wstring partner = session->connectionMode == 9
                                     ? session->sessionIdentifier.ToString()
                                     : std::to_wstring(session->partnerID);
    klhelper::Log(klhelper::LogFormat(L"CommandHandlerRouting[%1%]::CreateActiveSession(): "
                                      L"outgoing session to %2% via %3%, protocol %4%") %
                      transport->GetObjectNumber() % partner % routerAddress %
                      klasiolib::IConnection::PortIndexToString(protocol),
                  klhelper::LogLevelInfo);
    const std::size_t colon = routerAddress.rfind(L':');
    const std::string host = klhelper::WStringToUtf8(
        colon == std::wstring::npos ? routerAddress : routerAddress.substr(0, colon));
    const std::weak_ptr<klasiolib::RemoteSession> weak = transport;
    connection->Connect(
        host, environment.routerPort(protocol), *proxy,
        [weak](klasiolib::ConnectResult result)
        {
            if (const auto alive = weak.lock())
            {
                static_cast<CommandHandlerRouting&>(alive->GetHandler())
                    .HandleConnectActive(result);
            }
        },
        kConnectTimeoutSeconds);
    return transport;
}

std::shared_ptr<klasiolib::RemoteSession> CommandHandlerRouting::CreatePassiveSession(
    const klhelper::ByteArrayTuple& request, klasiolib::IConnection::PortIndex protocol,
    const std::shared_ptr<KLSessionInformation>& session)
{
    const SessionEnvironment environment = GetSessionEnvironment();
    const auto proxy = environment.onlineProxy();
    if (!proxy)
    {
        ReportOffline(L"CommandHandlerRouting::CreatePassiveSession", nullptr);
        return nullptr;
    }
    const std::string host = RouterHostOfRequest(request);
    std::shared_ptr<klasiolib::IConnection> connection;
    CommandHandlerRouting* const handler = NewRoutedConnection(protocol, session, connection);
    if (!handler)
    {
        return nullptr;
    }
    const auto transport = connection->GetRemoteSession();
    klhelper::Log(klhelper::LogFormat(L"CommandHandlerRouting[%1%]::CreatePassiveSession(): "
                                      L"incoming session via %2%, protocol %3%") %
                      transport->GetObjectNumber() % klhelper::Utf8ToWString(host) %
                      klasiolib::IConnection::PortIndexToString(protocol),
                  klhelper::LogLevelInfo);
    // The request is kept as it came: the router matches it byte for byte.
    const klhelper::ByteArrayTuple copy = klhelper::ByteArrayTuple::Copy(
        request.Data(), static_cast<std::uint32_t>(request.Length()));
    const std::weak_ptr<klasiolib::RemoteSession> weak = transport;
    connection->Connect(
        host, environment.routerPort(protocol), *proxy,
        [weak, copy](klasiolib::ConnectResult result)
        {
            if (const auto alive = weak.lock())
            {
                static_cast<CommandHandlerRouting&>(alive->GetHandler())
                    .HandleConnectPassive(result, copy);
            }
        },
        kConnectTimeoutSeconds);
    return transport;
}

void CommandHandlerRouting::ReportOffline(const wchar_t* operation, const ConnectCallback& callback)
{
    klhelper::Log(std::wstring(operation) + L": Kolmarinth is offline", klhelper::LogLevelCritical);
    // The creator is answered at once rather than left to its time-out.
    if (callback && klhelper::CIOService::Instance())
    {
        boost::asio::post(*klhelper::CIOService::Instance(),
                          [callback] { callback(nullptr, klasiolib::ConnectResult::Failed); });
    }
}

void CommandHandlerRouting::SetSession(const std::shared_ptr<KLSessionInformation>& session)
{
    m_session = session;
}

void CommandHandlerRouting::AttachTransport()
{
    klasiolib::RemoteSession& transport = GetRemoteSession();
    const auto shared = transport.shared_from_this();
    m_session->setup->remoteSession = shared;
    m_session->setup->transportNumber = transport.GetObjectNumber();
    m_session->logNumber = static_cast<int>(transport.GetObjectNumber());
    m_view = std::make_shared<TransportSessionView>(shared);
    m_session->transportSession = m_view;
}

std::uint64_t CommandHandlerRouting::Number() const
{
    return GetRemoteSession().GetObjectNumber();
}

void CommandHandlerRouting::HandleConnectActive(klasiolib::ConnectResult result)
{
    if (m_connectCallback)
    {
        m_connectCallback(this, result);
    }
}

void CommandHandlerRouting::HandleConnectPassive(klasiolib::ConnectResult result,
                                                 const klhelper::ByteArrayTuple& request)
{
    if (result != klasiolib::ConnectResult::Connected)
    {
        klhelper::Log(klhelper::LogFormat(L"CommandHandlerRouting[%1%]::HandleConnectPassive(): "
                                          L"connect failed!") %
                          Number(),
                      klhelper::LogLevelError);
        return;
    }
    SendIdentify();
    m_session->setup->commandSender->SendCommand(
        klhelper::CCommand(klhelper::CMD_CONNECTTOWAITINGTHREAD, request.Data(),
                           static_cast<std::uint32_t>(request.Length())),
        CCommandSender::kSessionPriority);
    // Right after the connect the session may not name a carrier in use yet;
    // the default carrier is the one that just connected.
    auto carrier = GetRemoteSession().FindCarrier(kRtCurrentCarrier);
    if (!carrier)
    {
        carrier = GetRemoteSession().GetCarrier(klasiolib::CarrierType_Router);
    }
    if (carrier)
    {
        carrier->StartReading();
    }
}

void CommandHandlerRouting::SendIdentify()
{
    klasiolib::IdentifyRecord record;
    klasiolib::FillIdentifyCommandData(record);
    record.clientID = m_session->ownID;
    m_session->setup->commandSender->SendCommand(klasiolib::MakeIdentifyCommand(record),
                                                 CCommandSender::kSessionPriority);
}

bool CommandHandlerRouting::OfferToReceiver(const klhelper::CCommand& command)
{
    return m_session && m_session->setup->commandReceiver->ReceiveCCommand(command);
}

void CommandHandlerRouting::ProcessGatewayCommand(klhelper::CCommand& command,
                                                  klasiolib::CarrierType carrierType,
                                                  const AckPtr& ack)
{
    if (OfferToReceiver(command))
    {
        return;
    }
    IProcessCommandHandler::ProcessGatewayCommand(command, carrierType, ack);
}

void CommandHandlerRouting::ProcessRoutedData(klhelper::CCommand& command, klasiolib::CarrierType)
{
    if (command.GetCommandType() == klhelper::CMD_UDPFLOWCONTROL)
    {
        GetRemoteSession().ProcessProducerCommand(command);
        return;
    }
    if (command.GetCommandType() == klhelper::CMD_UDP_FLUSHSENDBUFFER)
    {
        // What the partner's UDP carrier never had acknowledged, for the
        // state that this side's UDP carrier left.
        GetRemoteSession().ProcessRemoteDeactivationState(command,
                                                          klasiolib::CarrierType_UdpToPartner);
        return;
    }
    OfferToReceiver(command);
}

void CommandHandlerRouting::CmdDataStream(klhelper::CCommand& command)
{
    OfferToReceiver(command);
}

void CommandHandlerRouting::CmdDataDirected(klhelper::CCommand& command)
{
    OfferToReceiver(command);
}

void CommandHandlerRouting::RemoteSessionEnded(const std::shared_ptr<klasiolib::Carrier>&, bool)
{
    if (m_session)
    {
        m_session->setup->sessionControl->FinishSession();
    }
}

void CommandHandlerRouting::CarrierConnectionLost()
{
    if (!m_session)
    {
        return;
    }
    klasiolib::RemoteSession& transport = GetRemoteSession();
    // Only a carrier the partner can still be reached through is worth a
    // notice: the default carrier in use, or a live direct UDP carrier.
    const bool worthIt = transport.GetCurrentCarrierType() == klasiolib::CarrierType_Router ||
                         transport.HasActiveCarrier(kRtUdpToPartner);
    if (worthIt)
    {
        m_session->setup->ipcHandler->AnnounceReconnectState(kRtReconnectWaiting,
                                                             klhelper::ParticipantIdentifier());
    }
}

void CommandHandlerRouting::CarrierReconnected()
{
    if (m_session)
    {
        m_session->setup->ipcHandler->AnnounceReconnectState(kRtReconnectBack,
                                                             klhelper::ParticipantIdentifier());
    }
}

void CommandHandlerRouting::IdentifyReceived(const klasiolib::IdentifyRecord& record)
{
    if (!m_session)
    {
        return;
    }
    SessionSetup& setup = *m_session->setup;
    m_session->partnerID = record.clientID;
    setup.partnerVersion = record.version;
    setup.partnerFlags = record.featureFlags;
    m_session->versionFlags = static_cast<std::uint16_t>(record.featureFlags >> 16);
    const bool served = (setup.instantSupportFlags & kRtInstantSupportServedFlag) != 0;
    if (served)
    {
        m_active = false;
    }
    StartEncryption();
    if (served)
    {
        setup.sessionControl->StartIncomingSession(PartnerAccessRecord(),
                                                   klhelper::ByteArrayTuple(), std::nullopt);
        return;
    }
    const auto settings = GetSessionEnvironment().settings();
    if (m_active && settings && settings->GetBool(L"useUDP") &&
        GetRemoteSession().GetDirection() == klasiolib::SessionDirection::Dir_Outgoing &&
        !settings->GetBool(L"Uses_CustomServer"))
    {
        // The encryption's commands are not carried as reliable datagrams
        // on the direct UDP carrier, so one lost there would leave this side
        // waiting for the partner's handshake: the set-up starts once the
        // negotiation has ended.
        if (m_negotiation)
        {
            m_udpAfterEncryption = true;
            return;
        }
        GetRemoteSession().RequestNewCarrier(kRtUdpToPartner, true);
    }
}

void CommandHandlerRouting::StartEncryption()
{
    const auto transport = GetRemoteSession().shared_from_this();
    const int version = (m_session->setup->partnerFlags & kRtVersion2Flag) != 0 ? 2 : 1;
    const int role = m_active ? NegotiateEncryptionBase::kModeInitiator
                              : NegotiateEncryptionBase::kModeResponder;
    const std::weak_ptr<klasiolib::RemoteSession> weak = transport;
    auto completion = [weak](bool success)
    {
        if (const auto alive = weak.lock())
        {
            static_cast<CommandHandlerRouting&>(alive->GetHandler()).EncryptionDone(success);
        }
    };
    const SessionEnvironment environment = GetSessionEnvironment();
    m_negotiation = environment.createNegotiation
                        ? environment.createNegotiation(completion, *m_session, version, role)
                        : NegotiateEncryptionBase::Create(completion, *m_session, version, role);
    if (m_active && m_negotiation)
    {
        m_negotiation->Start();
    }
}

void CommandHandlerRouting::EncryptionDone(bool success)
{
    // The completion runs inside the negotiation: release it only after.
    const auto finished = std::move(m_negotiation);
    if (GetRemoteSession().IsDefaultCarrierEnding())
    {
        return;
    }
    if (success)
    {
        m_session->setup->legacyDataSender->SendAllData();
        if (std::exchange(m_udpAfterEncryption, false))
        {
            GetRemoteSession().RequestNewCarrier(kRtUdpToPartner, true);
        }
        return;
    }
    m_session->setup->sessionControl->CloseSession(kReasonEncryptionFailed);
}

void CommandHandlerRouting::CmdDisconnectSwitchToUDP(klhelper::CCommand&, klasiolib::CarrierType,
                                                     const AckPtr&)
{
    GetRemoteSession().ProcessDisconnectSwitchedToUdp();
}

void CommandHandlerRouting::CmdCarrierSwitch(klhelper::CCommand& command, klasiolib::CarrierType,
                                             const AckPtr&)
{
    if (command.GetLength() < klasiolib::tCarrierSwitch::kSize)
    {
        klhelper::Log(klhelper::LogFormat(L"CommandHandlerRouting[%1%]::ProcessCarrierSwitch(): "
                                          L"length < sizeof(tCarrierSwitch)") %
                          Number(),
                      klhelper::LogLevelError);
        return;
    }
    klasiolib::tCarrierSwitch message;
    message.size = klhelper::ReadLE32(command.GetData());
    message.carrier = klhelper::ReadLE32(command.GetData() + 4);
    message.state = klhelper::ReadLE32(command.GetData() + 8);
    GetRemoteSession().ProcessCarrierSwitch(message);
}

void CommandHandlerRouting::CmdPartnerReconnect(klhelper::CCommand& command, klasiolib::CarrierType,
                                                const AckPtr&)
{
    OfferToReceiver(command);
}

void CommandHandlerRouting::CmdRequestUdpToRouter(klhelper::CCommand& command,
                                                  klasiolib::CarrierType, const AckPtr&)
{
    GetRemoteSession().ProcessProducerCommand(command);
}

void CommandHandlerRouting::CmdBandwidthTest(klhelper::CCommand& command,
                                             klasiolib::CarrierType carrierType, const AckPtr&)
{
    const auto carrier = GetRemoteSession().GetCarrier(carrierType);
    if (!carrier)
    {
        klhelper::Log(klhelper::LogFormat(L"CommandHandlerRouting[%1%]::CmdBandwidthTest(): "
                                          L"bandwidth test for carrier %2%, which does not exist") %
                          Number() % static_cast<std::uint32_t>(carrierType),
                      klhelper::LogLevelWarning);
        return;
    }
    const std::shared_ptr<KLSessionInformation> record = m_session;
    carrier->StartBandwidthEstimation(
        [record](const std::shared_ptr<klasiolib::Carrier>& target, std::uint32_t packetSize,
                 std::uint32_t overhead)
        { return CClientBandwidthEstimator::Create(target, packetSize, overhead, record); });
    if (klhelper::CBandwidthEstimator* const estimator = carrier->GetBandwidthEstimator())
    {
        estimator->ProcessTestPacket(command);
    }
}

}  // namespace klnetwork

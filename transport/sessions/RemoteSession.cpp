#include "transport/sessions/RemoteSession.h"

#include <algorithm>

#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/net/ConnectionKindNames.h"
#include "core/net/NetworkAddress.h"
#include "core/system/SystemInformation.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/random/RandomNumber.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"
#include "transport/udp/carrier/UdpCarrierDeactivationState.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kFirstSessionID = 10000001;
constexpr std::uint32_t kSessionIDLimit = 100000000;
constexpr std::uint16_t kLastGatewayCommand = 89;

std::atomic<std::uint32_t>& SessionIDCounter()
{
    // Eight decimal digits, starting at a point of the monotonic clock.
    static std::atomic<std::uint32_t> counter{
        static_cast<std::uint32_t>(klhelper::GetTickCount() % 90000000) + 10000000};
    return counter;
}

CAsioStatistics::Gauge TypeGauge(SessionType type)
{
    switch (type)
    {
        case SessionType::SessionType_MainKeepAliveConnection:
        case SessionType::SessionType_KeepAliveConnection:
            return CAsioStatistics::RemoteSessionSessionTypeKeepAlive;
        case SessionType::SessionType_RoutingSession:
            return CAsioStatistics::RemoteSessionSessionTypeRoutingSession;
        case SessionType::SessionType_MasterConnect:
            return CAsioStatistics::RemoteSessionSessionTypeMasterConnect;
        case SessionType::SessionType_Ping:
            return CAsioStatistics::RemoteSessionSessionTypePing;
        case SessionType::SessionType_KeepAliveRequest:
            return CAsioStatistics::RemoteSessionSessionTypeKeepAliveRequest;
        case SessionType::SessionType_Unknown:
        default:
            return CAsioStatistics::RemoteSessionSessionTypeUnknown;
    }
}

CAsioStatistics::Gauge DirectionGauge(SessionDirection direction)
{
    switch (direction)
    {
        case SessionDirection::Dir_Incoming:
            return CAsioStatistics::RemoteSessionDirIncoming;
        case SessionDirection::Dir_Outgoing:
            return CAsioStatistics::RemoteSessionDirOutgoing;
        default:
            return CAsioStatistics::RemoteSessionDirUnknown;
    }
}
}  // namespace

RemoteSession::RemoteSession(SessionDirection direction, const RemoteSessionFactories& factories)
    : m_Carriers(*this),
      m_Direction(direction),
      m_ObjectNumber(RemoteSessionManager::NextObjectNumber()),
      m_ReceiveOrder(m_Strand, m_ObjectNumber,
                     [this](klhelper::CCommand& command, CarrierType carrierType)
                     { ProcessCommand(command, carrierType); })
{
    m_Handler = factories.commandHandler ? factories.commandHandler(*this) : nullptr;
    if (!m_Handler)
    {
        m_Handler = std::make_unique<IProcessCommandHandler>(*this);
    }
    m_Producers = factories.carrierProducers ? factories.carrierProducers(*this) : nullptr;
    if (!m_Producers)
    {
        m_Producers = std::make_unique<CarrierProducerContainer>(*this);
    }
    IncrementGauge(CAsioStatistics::RemoteSessionCount);
    IncrementGauge(DirectionGauge(m_Direction));
    IncrementGauge(TypeGauge(GetSessionType()));
}

RemoteSession::~RemoteSession()
{
    if (m_Direction == SessionDirection::Dir_Incoming &&
        GetSessionType() == SessionType::SessionType_KeepAliveConnection)
    {
        if (const auto statistics = CAsioStatistics::Get())
        {
            statistics->KeepAliveEnded();
        }
        klhelper::Log(klhelper::LogFormat(L"RemoteSession[%1%]::~RemoteSession(): KeepAlive "
                                          L"Session ended. ClientID: %2%") %
                          m_ObjectNumber % GetClientID(),
                      klhelper::LogLevelInfo);
    }
    // Sends that met a switch which never completed still hear an outcome.
    const auto ending = error::make_error_code(error::remote_session_ending);
    for (PendingSend& pending : m_PendingSends)
    {
        PostCompletion(pending.handler, ending);
        PostCompletion(pending.ackHandler, ending);
    }
    // The handler and the producers may refer to the session while they go.
    m_Handler.reset();
    m_Producers.reset();
    DecrementGauge(CAsioStatistics::RemoteSessionCount);
    DecrementGauge(DirectionGauge(m_Direction));
    DecrementGauge(TypeGauge(GetSessionType()));
    RemoteSessionManager::SignalSessionDestroyed(ReadGauge(CAsioStatistics::RemoteSessionCount));
}

std::shared_ptr<RemoteSession> RemoteSession::Create(const std::shared_ptr<IConnection>& connection,
                                                     SessionDirection direction, SessionType type,
                                                     const RemoteSessionFactories& factories)
{
    std::shared_ptr<RemoteSession> session(new RemoteSession(direction, factories));
    const auto carrier = CarrierFactory::CreateCarrier(
        connection, session, session->GetReadBufferSize(), CarrierType_Router, false);
    session->AddCarrier(carrier);
    session->SetRemoteIP(connection->GetRemoteIP());
    if (direction == SessionDirection::Dir_Outgoing)
    {
        session->setSessionType(type);
    }
    RemoteSessionManager::AddRemoteSession(session);
    return session;
}

std::shared_ptr<RemoteSession> RemoteSession::CreateRemoteSession(
    const std::shared_ptr<IConnection>& connection, SessionType type,
    const RemoteSessionFactories& factories)
{
    return Create(connection, SessionDirection::Dir_Outgoing, type, factories);
}

std::shared_ptr<RemoteSession> RemoteSession::CreateRemoteSession(
    const std::shared_ptr<IConnection>& connection, const IncomingSessionFactories& factories)
{
    return Create(connection, SessionDirection::Dir_Incoming, SessionType::SessionType_Unknown,
                  factories);
}

// --- Identity --------------------------------------------------------------------

void RemoteSession::setClientID(std::uint32_t clientID)
{
    const std::uint32_t stored = m_ClientID.load();
    if (clientID != 0 && (stored == 0 || stored == clientID))
    {
        m_ClientID.store(clientID);
        RemoteSessionManager::UpdateRemoteSessionMapClientID(*this, clientID);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"RemoteSession[%1%]::setClientID(): trying to set ClientID "
                                      L"from %2% to %3%, IP %4%") %
                      m_ObjectNumber % stored % clientID %
                      klhelper::IPToString(GetRemoteIP(CarrierType_Router)),
                  klhelper::LogLevelError);
}

void RemoteSession::setSessionType(SessionType type)
{
    const SessionType old = GetSessionType();
    if (type == SessionType::SessionType_Unknown || old != SessionType::SessionType_Unknown)
    {
        klhelper::Log(klhelper::LogFormat(L"RemoteSession[%1%]::setSessionType(): Try to set "
                                          L"session type from %2% to %3%, ClientID %4%") %
                          m_ObjectNumber % SessionTypeToString(old) % SessionTypeToString(type) %
                          GetClientID(),
                      klhelper::LogLevelError);
        return;
    }
    DecrementGauge(TypeGauge(old));
    IncrementGauge(TypeGauge(type));
    m_SessionType.store(type);
    if (const auto carrier = GetCarrier(CarrierType_Router))
    {
        carrier->SetReadSize(GetReadBufferSize());
    }
}

std::uint32_t RemoteSession::GetReadBufferSize() const
{
    switch (GetSessionType())
    {
        case SessionType::SessionType_RoutingSession:
            return kRoutingReadSize;
        case SessionType::SessionType_MainKeepAliveConnection:
        case SessionType::SessionType_KeepAliveConnection:
            return m_Direction == SessionDirection::Dir_Incoming ? kIncomingKeepAliveReadSize
                                                                 : kRoutingReadSize;
        default:
            return kDefaultReadSize;
    }
}

std::uint64_t RemoteSession::GetSessionID() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<std::uint64_t>(m_SessionID) |
           (static_cast<std::uint64_t>(m_SessionIDRandom) << 32);
}

void RemoteSession::SetSessionID(std::uint32_t sessionID, std::uint16_t randomPart)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_SessionID = sessionID;
        m_SessionIDRandom = randomPart;
    }
    RemoteSessionManager::UpdateRemoteSessionMap(*this, sessionID);
}

std::uint64_t RemoteSession::CreateSessionID()
{
    std::uint32_t sessionID = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_SessionID == 0)
        {
            std::atomic<std::uint32_t>& counter = SessionIDCounter();
            std::uint32_t current = counter.load();
            std::uint32_t next = 0;
            do
            {
                next = current + 1 >= kSessionIDLimit ? kFirstSessionID : current + 1;
            } while (!counter.compare_exchange_weak(current, next));
            m_SessionID = next;
            // The random part authenticates a reconnect to this session, so it
            // comes from the system's random source, not a guessable generator.
            m_SessionIDRandom = static_cast<std::uint16_t>(klhelper::GetRandomNumber(0, 65534));
        }
        sessionID = m_SessionID;
    }
    RemoteSessionManager::UpdateRemoteSessionMap(*this, sessionID);
    return GetSessionID();
}

bool RemoteSession::AcceptReconnectRequest(std::uint16_t randomPart)
{
    if (m_ReconnectMismatches.load() >= kMaxReconnectMismatches)
    {
        return false;
    }
    if (static_cast<std::uint16_t>(GetSessionID() >> 32) == randomPart)
    {
        return true;
    }
    ++m_ReconnectMismatches;
    return false;
}

void RemoteSession::SetIdentifyRecord(const IdentifyRecord& record)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_IdentifyRecord = record;
}

IdentifyRecord RemoteSession::GetIdentifyRecord() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_IdentifyRecord;
}

void RemoteSession::SetRemoteIP(std::uint32_t address)
{
    if (const auto carrier = GetCarrier(CarrierType_Router))
    {
        carrier->SetRemoteIP(address);
    }
}

// --- Carriers ----------------------------------------------------------------------

void RemoteSession::AddCarrier(const std::shared_ptr<Carrier>& carrier)
{
    m_Carriers.AddCarrier(carrier);
    OrderBehindRouter(carrier->GetCarrierType(), carrier);
}

void RemoteSession::OrderBehindRouter(std::uint32_t carrierType,
                                      const std::shared_ptr<Carrier>& carrier)
{
    if (carrierType == CarrierType_UdpToPartner && m_Carriers.GetCarrier(carrierType) == carrier)
    {
        m_ReceiveOrder.Arm();
    }
}

std::shared_ptr<Carrier> RemoteSession::GetCarrier(std::uint32_t carrierType) const
{
    return m_Carriers.GetCarrier(carrierType);
}

std::shared_ptr<Carrier> RemoteSession::FindCarrier(std::uint32_t typeOrSelector)
{
    try
    {
        return m_Carriers.SelectCarrier(typeOrSelector);
    }
    catch (const CarrierTransistioningException&)
    {
        return nullptr;
    }
}

bool RemoteSession::HasActiveCarrier(std::uint32_t carrierType) const
{
    return m_Carriers.HasActiveCarrier(carrierType);
}

std::uint32_t RemoteSession::GetCurrentCarrierType() const
{
    return m_Carriers.GetCurrentCarrierType();
}

int RemoteSession::GetDefaultCarrierType() const
{
    const auto carrier = GetCarrier(CarrierType_Router);
    return carrier ? carrier->GetType() : 0;
}

bool RemoteSession::IsDefaultCarrierEnding() const
{
    const auto carrier = GetCarrier(CarrierType_Router);
    return !carrier || carrier->IsEnding();
}

bool RemoteSession::AreAllCarriersEnding() const
{
    const auto active = m_Carriers.GetActiveCarriers();
    return std::all_of(active.begin(), active.end(),
                       [](const std::shared_ptr<Carrier>& carrier)
                       { return carrier->IsEndSessionStarted(); });
}

std::shared_ptr<CarrierDeactivationState> RemoteSession::GetDeactivationState(
    std::uint32_t carrierType) const
{
    return m_Carriers.GetDeactivationState(carrierType);
}

void RemoteSession::RequestNewCarrier(std::uint32_t carrierType, bool onOwnInitiative)
{
    auto self = shared_from_this();
    m_Strand.Post([self, carrierType, onOwnInitiative]
                  { self->RequestNewCarrierInternal(carrierType, onOwnInitiative); });
}

void RemoteSession::RequestNewCarrierInternal(std::uint32_t carrierType, bool onOwnInitiative)
{
    std::weak_ptr<RemoteSession> weak = shared_from_this();
    m_Producers->RequestNewCarrier(
        carrierType, onOwnInitiative,
        [weak](std::uint32_t type, std::shared_ptr<Carrier> carrier, CarrierActivator activator)
        {
            if (const auto self = weak.lock())
            {
                self->m_Strand.Post([self, type, carrier, activator]
                                    { self->AddRequestedCarrier(type, carrier, activator); });
            }
        });
}

void RemoteSession::AddRequestedCarrier(std::uint32_t carrierType,
                                        const std::shared_ptr<Carrier>& carrier,
                                        const CarrierActivator& activator)
{
    if (!carrier)
    {
        klhelper::Log(klhelper::LogFormat(L"RemoteSession[%1%]::AddRequestedCarrier(): request "
                                          L"carrier %2% failed!") %
                          m_ObjectNumber % klhelper::RouteTypeToString(carrierType),
                      klhelper::LogLevelWarning);
        return;
    }
    m_Carriers.AddCarrier(carrier);
    OrderBehindRouter(carrierType, carrier);
    if (activator)
    {
        activator(carrier, m_Carriers);
    }
}

void RemoteSession::SwitchToDefaultCarrier(CarrierContainer::SwitchCallback callback)
{
    m_Carriers.StartCarrierSwitch(CarrierType_Router, std::move(callback));
}

void RemoteSession::ForceDefaultCarrier()
{
    m_Carriers.ForceCarrierSwitch(
        CarrierType_Router, [](bool) {}, nullptr);
}

void RemoteSession::SetAllowedCarrierType(std::uint32_t carrierType)
{
    auto self = shared_from_this();
    m_Strand.Dispatch([self, carrierType] { self->m_Carriers.SetAllowedCarrierType(carrierType); });
}

void RemoteSession::ProcessCarrierSwitch(const tCarrierSwitch& message)
{
    m_Carriers.ProcessCarrierSwitch(message);
}

void RemoteSession::ProcessRemoteDeactivationState(const klhelper::CCommand& command,
                                                   std::uint32_t carrierType)
{
    m_Carriers.ProcessRemoteDeactivationState(command, carrierType);
}

void RemoteSession::ProcessProducerCommand(const klhelper::CCommand& command)
{
    m_Producers->ProcessCommand(command);
}

void RemoteSession::ProcessDisconnectSwitchedToUdp()
{
    m_Producers->ProcessCommand(klhelper::CCommand(klhelper::CMD_DISCONNECT_SWITCHEDTOUDP));
}

// --- Statistics ----------------------------------------------------------------------

std::uint32_t RemoteSession::GetRemoteIP(std::uint32_t carrierType) const
{
    if (const auto carrier = GetCarrier(carrierType))
    {
        return carrier->GetRemoteIP();
    }
    const auto state = GetDeactivationState(carrierType);
    return state ? state->GetRemoteIP() : 0;
}

std::uint32_t RemoteSession::GetEndReason(std::uint32_t carrierType) const
{
    const auto state = GetDeactivationState(carrierType);
    return state ? state->GetEndReason() : 0;
}

bool RemoteSession::HadEndReason(std::uint32_t reason) const
{
    for (const auto& state : m_Carriers.GetDeactivationStates())
    {
        if (state && state->GetEndReason() == reason)
        {
            return true;
        }
    }
    return false;
}

std::size_t RemoteSession::GetConnectionCount() const
{
    std::size_t count = 0;
    for (const auto& carrier : m_Carriers.GetAllCarriers())
    {
        count += carrier->GetConnectionCount();
    }
    return count;
}

std::uint64_t RemoteSession::GetBytesReceived() const
{
    std::uint64_t total = 0;
    for (const auto& carrier : m_Carriers.GetAllCarriers())
    {
        total += carrier->GetBytesReceived();
    }
    return total;
}

std::uint64_t RemoteSession::GetBytesSent() const
{
    std::uint64_t total = 0;
    for (const auto& carrier : m_Carriers.GetAllCarriers())
    {
        total += carrier->GetBytesSent();
    }
    return total;
}

std::uint32_t RemoteSession::GetCurrentMaxPacketSize() const
{
    const std::uint32_t current = GetCurrentCarrierType();
    const auto carrier = current < CarrierSelector_CurrentCarrier ? GetCarrier(current) : nullptr;
    return carrier ? carrier->GetMaxDatagramSize() : 0;
}

std::optional<std::uint32_t> RemoteSession::GetCarrierProtocol(std::uint32_t selector) const
{
    return m_Carriers.GetCarrierProtocol(selector);
}

std::uint32_t RemoteSession::GetActiveSeconds(std::uint32_t carrierType) const
{
    return m_Carriers.GetActiveSeconds(carrierType);
}

int RemoteSession::GetUdpToPartnerReRequestCount() const
{
    return m_Carriers.GetUdpToPartnerReRequestCount();
}

int RemoteSession::GetUdpToRouterState() const
{
    return m_Carriers.GetUdpToRouterState();
}

bool RemoteSession::HasUdpToPartnerLostHeartbeat() const
{
    if (const auto carrier = GetCarrier(CarrierType_UdpToPartner))
    {
        return carrier->HasLostHeartbeat();
    }
    const auto state = GetDeactivationState(CarrierType_UdpToPartner);
    return state && state->GetHeartbeatMark() == 1;
}

bool RemoteSession::WasUdpToPartnerPassive() const
{
    const auto state = std::dynamic_pointer_cast<UdpCarrierDeactivationState>(
        GetDeactivationState(CarrierType_UdpToPartner));
    return state && state->IsPassive();
}

std::uint32_t RemoteSession::GetRouterReconnectCount() const
{
    const auto carrier = GetCarrier(CarrierType_Router);
    return carrier ? carrier->GetTotalReconnectCount() : 0;
}

bool RemoteSession::HasRouterCarrierEnded() const
{
    if (const auto carrier = GetCarrier(CarrierType_Router))
    {
        return carrier->IsEnding() || carrier->HasReceivedEndSession();
    }
    // A state in an empty slot is what an ended carrier left.
    return GetDeactivationState(CarrierType_Router) != nullptr;
}

// --- Received commands -------------------------------------------------------------

void RemoteSession::ReceiveFromCarrier(klhelper::CCommand& command, CarrierType carrierType)
{
    m_ReceiveOrder.Receive(command, carrierType, m_Carriers.GetCurrentCarrierType(),
                           m_Carriers.HasActiveCarrier(CarrierType_Router));
}

void RemoteSession::ProcessCommand(klhelper::CCommand& command, CarrierType carrierType)
{
    const std::uint16_t type = command.GetCommandType();
    if (type <= kLastGatewayCommand)
    {
        m_Handler->ProcessGatewayCommand(command, carrierType, nullptr);
    }
    else if (type == klhelper::CMD_DATA_STREAM)
    {
        m_Handler->CmdDataStream(command);
    }
    else if (type == klhelper::CMD_DATA_DIRECTED)
    {
        m_Handler->CmdDataDirected(command);
    }
    else
    {
        m_Handler->ProcessRoutedData(command, carrierType);
    }
}

// --- Ending ----------------------------------------------------------------------

void RemoteSession::EndSession(std::uint32_t reason)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, reason]
        {
            for (const auto& carrier : self->m_Carriers.GetActiveCarriers())
            {
                carrier->EndSession(reason);
            }
        });
}

void RemoteSession::EndAllCarriers(bool gracefully)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, gracefully]
        {
            for (const auto& carrier : self->m_Carriers.GetActiveCarriers())
            {
                carrier->EndCarrier(gracefully, nullptr);
            }
        });
}

void RemoteSession::RemoveCarrier(CarrierType carrierType,
                                  std::shared_ptr<CarrierDeactivationState> state, bool gracefully)
{
    auto self = shared_from_this();
    m_Strand.Post([self, carrierType, state, gracefully]
                  { self->RemoveCarrierInternal(carrierType, state, gracefully); });
}

void RemoteSession::RemoveCarrierInternal(CarrierType carrierType,
                                          const std::shared_ptr<CarrierDeactivationState>& state,
                                          bool gracefully)
{
    if (carrierType == CarrierType_Router)
    {
        // Nothing more comes from that stream.
        m_ReceiveOrder.RouterStreamEnded();
    }
    std::weak_ptr<RemoteSession> weak = shared_from_this();
    m_Carriers.RemoveCarrier(carrierType, state,
                             [weak, gracefully](const std::shared_ptr<Carrier>& removed)
                             {
                                 if (const auto self = weak.lock())
                                 {
                                     self->HandleLastCarrierRemoved(removed, gracefully);
                                 }
                             });
}

void RemoteSession::HandleLastCarrierRemoved(const std::shared_ptr<Carrier>& removed,
                                             bool gracefully)
{
    if (m_Carriers.CountActiveCarriers() != 0 || m_Ended)
    {
        return;
    }
    m_Ended = true;
    m_Carriers.StopCarrierReRequests();
    m_Handler->StopTimers();
    m_Handler->RemoteSessionEnded(removed, gracefully);
    RemoteSessionManager::RemoveRemoteSession(*this);
    m_Producers->StopAllProducers();
}

}  // namespace klasiolib

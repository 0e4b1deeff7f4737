#include "transport/sessions/RemoteSession.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/system/SystemInformation.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/random/RandomNumber.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/carriers/CarrierProducerContainer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kFirstSessionID = 10000001;
constexpr std::uint32_t kSessionIDLimit = 100000000;
constexpr std::uint16_t kLastGatewayCommand = 89;
constexpr std::uint16_t kFlagUdpToRouter = 0x04;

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
    : m_Direction(direction), m_ObjectNumber(RemoteSessionManager::NextObjectNumber())
{
    m_Handler = factories.commandHandler ? factories.commandHandler(*this) : nullptr;
    if (!m_Handler)
    {
        m_Handler = std::make_unique<IProcessCommandHandler>(*this);
    }
    if (factories.carrierProducers)
    {
        m_Producers = factories.carrierProducers(*this);
    }
    IncrementGauge(CAsioStatistics::RemoteSessionCount);
    IncrementGauge(DirectionGauge(m_Direction));
    IncrementGauge(TypeGauge(GetSessionType()));
}

RemoteSession::~RemoteSession()
{
    DecrementGauge(CAsioStatistics::RemoteSessionCount);
    DecrementGauge(DirectionGauge(m_Direction));
    DecrementGauge(TypeGauge(GetSessionType()));
    // The handler may refer to the session while it goes.
    m_Handler.reset();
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

void RemoteSession::setClientID(std::uint32_t clientID)
{
    const std::uint32_t stored = m_ClientID.load();
    if (clientID != 0 && (stored == 0 || stored == clientID))
    {
        m_ClientID.store(clientID);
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
    std::lock_guard<std::mutex> lock(m_SessionIDMutex);
    return static_cast<std::uint64_t>(m_SessionID) |
           (static_cast<std::uint64_t>(m_SessionIDRandom) << 32);
}

void RemoteSession::SetSessionID(std::uint32_t sessionID, std::uint16_t randomPart)
{
    {
        std::lock_guard<std::mutex> lock(m_SessionIDMutex);
        m_SessionID = sessionID;
        m_SessionIDRandom = randomPart;
    }
    RemoteSessionManager::UpdateRemoteSessionMap(*this, sessionID);
}

std::uint64_t RemoteSession::CreateSessionID()
{
    std::uint32_t sessionID = 0;
    {
        std::lock_guard<std::mutex> lock(m_SessionIDMutex);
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
    std::lock_guard<std::mutex> lock(m_IdentifyMutex);
    m_IdentifyRecord = record;
}

IdentifyRecord RemoteSession::GetIdentifyRecord() const
{
    std::lock_guard<std::mutex> lock(m_IdentifyMutex);
    return m_IdentifyRecord;
}

void RemoteSession::SetRemoteIP(std::uint32_t address)
{
    if (const auto carrier = GetCarrier(CarrierType_Router))
    {
        carrier->SetRemoteIP(address);
    }
}

// --- Carriers ------------------------------------------------------------------

void RemoteSession::AddCarrier(const std::shared_ptr<Carrier>& carrier)
{
    const std::uint32_t slot = carrier->GetCarrierType();
    std::lock_guard<std::mutex> lock(m_CarriersMutex);
    if (slot < m_Carriers.size())
    {
        m_Carriers[slot] = carrier;
        m_States[slot].reset();
    }
}

std::shared_ptr<Carrier> RemoteSession::GetCarrier(std::uint32_t carrierType) const
{
    std::lock_guard<std::mutex> lock(m_CarriersMutex);
    return carrierType < m_Carriers.size() ? m_Carriers[carrierType] : nullptr;
}

std::shared_ptr<Carrier> RemoteSession::FindCarrier(std::uint32_t typeOrSelector) const
{
    if (typeOrSelector < m_Carriers.size())
    {
        return GetCarrier(typeOrSelector);
    }
    // The Router carrier is the current one until carrier switching exists.
    return GetCarrier(CarrierType_Router);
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

std::shared_ptr<CarrierDeactivationState> RemoteSession::GetDeactivationState(
    std::uint32_t carrierType) const
{
    std::lock_guard<std::mutex> lock(m_CarriersMutex);
    return carrierType < m_States.size() ? m_States[carrierType] : nullptr;
}

std::uint32_t RemoteSession::GetRemoteIP(std::uint32_t carrierType) const
{
    if (const auto carrier = GetCarrier(carrierType))
    {
        return carrier->GetRemoteIP();
    }
    const auto state = GetDeactivationState(carrierType);
    return state ? state->GetRemoteIP() : 0;
}

std::size_t RemoteSession::GetConnectionCount() const
{
    std::size_t count = 0;
    for (const auto& carrier : GetActiveCarriers())
    {
        count += carrier->GetConnectionCount();
    }
    return count;
}

std::vector<std::shared_ptr<Carrier>> RemoteSession::GetActiveCarriers() const
{
    std::vector<std::shared_ptr<Carrier>> active;
    std::lock_guard<std::mutex> lock(m_CarriersMutex);
    for (const auto& carrier : m_Carriers)
    {
        if (carrier)
        {
            active.push_back(carrier);
        }
    }
    return active;
}

// --- Sending -------------------------------------------------------------------

void RemoteSession::SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    SendCmd(klhelper::CCommand(command), std::move(handler), std::move(ackHandler), carrierType);
}

void RemoteSession::SendCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    auto shared = std::make_shared<klhelper::CCommand>(std::move(command));
    auto self = shared_from_this();
    m_Strand.Dispatch([self, shared, handler, ackHandler, carrierType]
                      { self->SendCmdInternal(shared, handler, ackHandler, carrierType); });
}

void RemoteSession::PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    auto shared = std::make_shared<klhelper::CCommand>(command);
    auto self = shared_from_this();
    m_Strand.Post([self, shared, handler, ackHandler, carrierType]
                  { self->SendCmdInternal(shared, handler, ackHandler, carrierType); });
}

void RemoteSession::SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                             Handler ackHandler, std::uint32_t carrierType)
{
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(commands);
    auto self = shared_from_this();
    m_Strand.Dispatch([self, shared, handler, ackHandler, carrierType]
                      { self->SendCmdsInternal(shared, handler, ackHandler, carrierType); });
}

void RemoteSession::SendCmdInternal(const std::shared_ptr<klhelper::CCommand>& command,
                                    Handler handler, Handler ackHandler, std::uint32_t carrierType)
{
    std::uint32_t selector = carrierType;
    if (selector == CarrierSelector_CurrentCarrierForCommand)
    {
        selector = (command->GetPieceFlags() & kFlagUdpToRouter) != 0
                       ? CarrierSelector_UdpToRouterOrCurrent
                       : CarrierSelector_CurrentCarrier;
    }
    const auto carrier = FindCarrier(selector);
    if (!carrier)
    {
        HandleMissingCarrier(selector, handler, ackHandler);
        return;
    }
    carrier->SendCmdInternal(command, std::move(handler), std::move(ackHandler));
}

void RemoteSession::SendCmdsInternal(
    const std::shared_ptr<std::vector<klhelper::CCommand>>& commands, Handler handler,
    Handler ackHandler, std::uint32_t carrierType)
{
    const auto carrier = FindCarrier(carrierType);
    if (!carrier)
    {
        HandleMissingCarrier(carrierType, handler, ackHandler);
        return;
    }
    carrier->SendCmdsInternal(commands, 0, commands->size(), std::move(handler),
                              std::move(ackHandler));
}

void RemoteSession::HandleMissingCarrier(std::uint32_t selector, Handler& handler,
                                         Handler& ackHandler)
{
    klhelper::Log(klhelper::LogFormat(L"RemoteSession[%1%]::HandleMissingCarrier(): Carrier %2% is "
                                      L"null!") %
                      m_ObjectNumber % selector,
                  klhelper::LogLevelWarning);
    const auto code = error::make_error_code(error::carrier_missing);
    PostCompletion(handler, code);
    PostCompletion(ackHandler, code);
}

// --- Received commands -----------------------------------------------------------

void RemoteSession::ProcessCommand(klhelper::CCommand& command, CarrierType carrierType)
{
    const std::uint16_t type = command.GetCommandType();
    if (type <= kLastGatewayCommand)
    {
        m_Handler->ProcessGatewayCommand(command, carrierType);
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

// --- Ending --------------------------------------------------------------------

void RemoteSession::EndSession(std::uint32_t reason)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, reason]
        {
            for (const auto& carrier : self->GetActiveCarriers())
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
            for (const auto& carrier : self->GetActiveCarriers())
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
    std::shared_ptr<Carrier> removed;
    bool anyLeft = false;
    {
        std::lock_guard<std::mutex> lock(m_CarriersMutex);
        if (carrierType < m_Carriers.size())
        {
            removed.swap(m_Carriers[carrierType]);
            m_States[carrierType] = state;
        }
        anyLeft = std::any_of(m_Carriers.begin(), m_Carriers.end(),
                              [](const std::shared_ptr<Carrier>& c) { return c != nullptr; });
    }
    if (anyLeft || m_Ended)
    {
        return;
    }
    m_Ended = true;
    m_Handler->StopTimers();
    m_Handler->RemoteSessionEnded(removed, gracefully);
    RemoteSessionManager::RemoveRemoteSession(*this);
}

}  // namespace klasiolib

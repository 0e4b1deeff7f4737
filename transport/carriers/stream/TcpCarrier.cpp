#include "transport/carriers/stream/TcpCarrier.h"

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportClock.h"
#include "transport/connections/CTcpConnection.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
constexpr std::uint16_t kReconnectRequestSize = 8;
constexpr std::uint16_t kReconnectAnswerSize = 4;
constexpr std::uint16_t kReconnectAccepted = 1;
constexpr std::uint16_t kReconnectRefused = 2;
constexpr std::uint32_t kPort443DeactivationInfo = 4;

}  // namespace

TcpCarrier::TcpCarrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand)
    : TcpCarrierBase(std::move(session), strand), m_ReconnectLogic(strand)
{
    SetTransportKind(Type_Tcp);
    IncrementGauge(CAsioStatistics::RemoteSessionTypeTcp);
    StartActiveTimer(TransportClock::NowMilliseconds());
}

TcpCarrier::~TcpCarrier()
{
    DecrementGauge(CAsioStatistics::RemoteSessionTypeTcp);
}

bool TcpCarrier::SendBuffer(const std::shared_ptr<ICmdBuffer>& buffer, bool onlyFirst,
                            std::vector<Handler> handlers)
{
    const auto connection = m_Connections->GetFirstConnection();
    if (!connection)
    {
        return false;
    }
    MoveSendQueueToCurrentSendQueue(onlyFirst);
    ReportBytesToSend(buffer->Size());
    connection->SendData(buffer, std::move(handlers));
    return true;
}

bool TcpCarrier::WriteOutOfQueue(const std::shared_ptr<ICmdBuffer>& buffer)
{
    const auto connection = m_Connections->GetFirstConnection();
    if (!connection)
    {
        return false;
    }
    connection->SendData(buffer, {});
    return true;
}

bool TcpCarrier::IsConnectionOnPort443() const
{
    const auto connection =
        std::dynamic_pointer_cast<CTcpConnection>(m_Connections->GetFirstConnection());
    return connection && connection->IsPort443();
}

std::uint32_t TcpCarrier::GetDeactivationInfo() const
{
    return IsConnectionOnPort443() ? kPort443DeactivationInfo : 0;
}

void TcpCarrier::StartReading()
{
    if (const auto connection = m_Connections->GetFirstConnection())
    {
        connection->StartRead();
    }
}

bool TcpCarrier::UseLongReconnectWait() const
{
    return CanReconnect() && m_RemoteSession->HasFeatureFlag(kFeatureLongReconnectWait) &&
           m_RemoteSession->GetHandler().UseShortKeepAliveTimeout();
}

std::uint32_t TcpCarrier::GetTotalReconnectCount() const
{
    return m_ReconnectLogic.GetTotalReconnectCount();
}

void TcpCarrier::SendKeepAliveBeep()
{
    if (m_RemoteSession->GetDirection() == SessionDirection::Dir_Incoming)
    {
        SendCmdNow(std::make_shared<klhelper::CCommand>(klhelper::CMD_KEEPALIVEBEEP), nullptr,
                   nullptr, false);
        return;
    }
    if (const auto connection =
            std::dynamic_pointer_cast<CTcpConnection>(m_Connections->GetFirstConnection()))
    {
        connection->CancelKeepAliveBeepTimer();
    }
}

void TcpCarrier::StopTransport()
{
    m_ReconnectLogic.CancelRetry();
}

// --- Client side ---------------------------------------------------------------

bool TcpCarrier::StartReconnect(const std::shared_ptr<IConnection>& connection)
{
    if (!connection)
    {
        return false;
    }
    std::weak_ptr<Carrier> weak = shared_from_this();
    klhelper::IOStrand& strand = m_Strand;
    const auto session = m_RemoteSession;
    return m_ReconnectLogic.StartReconnectAsClient(
        shared_from_this(), klhelper::ToUtf8(klhelper::IPToString(connection->GetRemoteIP())),
        connection->GetRemotePort(), connection->GetPortKind(), connection->GetPortIndexValue(),
        [weak, &strand, session]
        {
            // The session holds the strand for as long as this can run.
            strand.Post(
                [weak]
                {
                    if (const auto self = std::static_pointer_cast<TcpCarrier>(weak.lock()))
                    {
                        self->HandleReconnected();
                    }
                });
        },
        std::nullopt);
}

void TcpCarrier::HandleReconnected()
{
    if (Ending)
    {
        return;
    }
    m_Parser.Reset();
    if (Sending)
    {
        m_ReconnectRequestPending = true;
        return;
    }
    SendReconnectToSession();
}

void TcpCarrier::SendPendingReconnectToSession()
{
    if (m_ReconnectRequestPending)
    {
        m_ReconnectRequestPending = false;
        SendReconnectToSession();
    }
}

void TcpCarrier::OnWriteError()
{
    SendPendingReconnectToSession();
}

void TcpCarrier::SendReconnectToSession()
{
    const std::uint64_t sessionID = m_RemoteSession->GetSessionID();
    std::uint8_t payload[kReconnectRequestSize];
    klhelper::WriteLE16(payload, kReconnectRequestSize);
    klhelper::WriteLE16(payload + 2, static_cast<std::uint16_t>(sessionID >> 32));
    klhelper::WriteLE32(payload + 4, static_cast<std::uint32_t>(sessionID));
    SendCmdNow(std::make_shared<klhelper::CCommand>(klhelper::CMD_RECONNECT_TO_SESSION, payload,
                                                    kReconnectRequestSize),
               nullptr, nullptr, true);
    StartReading();
}

void TcpCarrier::ProcessReconnectToSessionAnswer(const klhelper::CCommand& command)
{
    const std::uint16_t result =
        command.GetLength() >= kReconnectAnswerSize ? klhelper::ReadLE16(command.GetData() + 2) : 0;
    if (result == kReconnectAccepted)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::ProcessReconnectToSessionAnswer(): "
                                          L"Reconnect was successful with client %2%. "
                                          L"SendQueueEmpty: %3%") %
                          GetLogID() % GetClientID() % IsSendQueueEmpty(),
                      klhelper::LogLevelInfo);
        m_ReconnectLogic.HandleReconnectClient();
        ResendSendCache();
        StartSending(false);
        m_RemoteSession->GetHandler().CarrierReconnected();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::ProcessReconnectToSessionAnswer(): Reconnect "
                                      L"failed with client %2%") %
                      GetLogID() % GetClientID(),
                  klhelper::LogLevelWarning);
    EndCarrier(true, nullptr);
}

// --- Server side ---------------------------------------------------------------

void TcpCarrier::SendReconnectAnswer(std::uint16_t result, bool pushFront)
{
    std::uint8_t payload[kReconnectAnswerSize];
    klhelper::WriteLE16(payload, kReconnectAnswerSize);
    klhelper::WriteLE16(payload + 2, result);
    SendCmdNow(std::make_shared<klhelper::CCommand>(klhelper::CMD_RECONNECT_TO_SESSION_ANSWER,
                                                    payload, kReconnectAnswerSize),
               nullptr, nullptr, pushFront);
}

void TcpCarrier::ProcessReconnectToSession(const klhelper::CCommand& command)
{
    if (command.GetLength() >= kReconnectRequestSize)
    {
        const std::uint16_t randomPart = klhelper::ReadLE16(command.GetData() + 2);
        const std::uint32_t sessionID = klhelper::ReadLE32(command.GetData() + 4);
        const auto session = RemoteSessionManager::FindRemoteSession(sessionID);
        // Only a session this side accepted waits for its peer's reconnect;
        // an outgoing session may carry the same ID, given by its peer.
        const auto old =
            session && session != m_RemoteSession &&
                    session->GetDirection() == SessionDirection::Dir_Incoming
                ? std::dynamic_pointer_cast<TcpCarrier>(session->GetCarrier(CarrierType_Router))
                : nullptr;
        // The random part is checked last, so that only requests that name a
        // live TCP session count against its limit.
        if (old && session->AcceptReconnectRequest(randomPart))
        {
            RedirectConnection(old, m_RemoteSession->GetReadBufferSize());
            return;
        }
    }
    SendReconnectAnswer(kReconnectRefused, false);
}

void TcpCarrier::RedirectConnection(const std::shared_ptr<TcpCarrier>& old, std::uint32_t readSize)
{
    const auto connections = m_Connections->GetConnections();
    if (connections.size() != 1)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::RedirectConnection(): Carrier has %2% "
                                          L"connections") %
                          GetLogID() % connections.size(),
                      klhelper::LogLevelWarning);
        return;
    }
    const std::shared_ptr<IConnection> connection = connections.front();
    m_Connections->RemoveConnection(connection);
    m_RemoteSession->EndAllCarriers(true);
    if (connection->IsClosing())
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::RedirectConnection(): Connection %2% is "
                                          L"already closing") %
                          GetLogID() % connection->GetConnectionID(),
                      klhelper::LogLevelWarning);
        return;
    }
    const std::uint32_t ackNumber = LastAckReceived;
    old->DetachAllConnections();
    connection->setRemoteSession(old);
    old->AddConnection(connection, readSize);
    old->m_Strand.Dispatch([old, ackNumber] { old->CompleteRedirect(ackNumber); });
}

void TcpCarrier::CompleteRedirect(std::uint32_t ackNumber)
{
    m_Parser.Reset();
    if (ackNumber != 0)
    {
        HandleAckNumber(ackNumber, 0, klhelper::CMD_RECONNECT_TO_SESSION);
    }
    m_ReconnectLogic.HandleReconnectServerInternal(LastAckReceived, GetLogID());
    ResendSendCache();
    SendReconnectAnswer(kReconnectAccepted, true);
    if (!IsFinalCommandQueued())
    {
        SendCmdNow(std::make_shared<klhelper::CCommand>(klhelper::CMD_KEEPALIVEBEEP), nullptr,
                   nullptr, false);
    }
    m_RemoteSession->GetHandler().CarrierReconnectAccepted(true);
}

void TcpCarrier::PrepareReconnectWait()
{
    m_ReconnectLogic.SetReconnecting();
    if (UseLongReconnectWait())
    {
        m_RemoteSession->GetHandler().CarrierReconnectStarted();
    }
}

}  // namespace klasiolib

#include "transport/carriers/stream/CarrierReconnectLogic.h"

#include <algorithm>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{

CarrierReconnectLogic::CarrierReconnectLogic(klhelper::IOStrand& carrierStrand)
    : m_RetryTimer(carrierStrand)
{
}

bool CarrierReconnectLogic::StartReconnectAsClient(const std::shared_ptr<Carrier>& carrier,
                                                   const std::string& host, std::uint16_t port,
                                                   IConnection::PortKind portKind,
                                                   IConnection::PortIndex portIndex,
                                                   Completion completion,
                                                   std::optional<klhelper::ProxyOptions> proxy)
{
    if (m_AttemptCount > kMaxAttemptIndex || !carrier->CanReconnect())
    {
        return false;
    }
    m_Reconnecting = true;
    const std::uint32_t delay = std::min(m_AttemptCount * m_AttemptCount, kMaxDelaySeconds);
    if (delay == 0)
    {
        StartReconnectAsClientInternal(carrier, host, port, portKind, portIndex, completion, proxy);
        return true;
    }
    m_RetryTimer.Start(std::chrono::seconds(delay),
                       [this, carrier, host, port, portKind, portIndex, completion,
                        proxy](const boost::system::error_code& error)
                       {
                           // A cancelled wait makes no attempt. The carrier
                           // (held here) owns this logic, so `this` lives.
                           if (!error)
                           {
                               StartReconnectAsClientInternal(carrier, host, port, portKind,
                                                              portIndex, completion, proxy);
                           }
                       });
    return true;
}

void CarrierReconnectLogic::StartReconnectAsClientInternal(
    const std::shared_ptr<Carrier>& carrier, const std::string& host, std::uint16_t port,
    IConnection::PortKind portKind, IConnection::PortIndex portIndex, const Completion& completion,
    const std::optional<klhelper::ProxyOptions>& proxy)
{
    ++m_AttemptCount;
    if (carrier->GetType() != Carrier::Type_Tcp)
    {
        klhelper::Log(L"CarrierReconnectLogic::ReconnectConnection(): Not Supported ConnectionType",
                      klhelper::LogLevelCritical);
        return;
    }
    std::shared_ptr<IConnection> connection;
    try
    {
        connection = IConnection::CreateReconnectConnection(portKind, portIndex);
    }
    catch (const klhelper::CException& exception)
    {
        // A connection of this kind cannot be rebuilt: the carrier ends here
        // rather than the exception leaving a timer handler.
        klhelper::LogException(L"CarrierReconnectLogic::ReconnectConnection()", exception);
    }
    if (!connection)
    {
        m_Reconnecting = false;
        carrier->EndCarrier(true, nullptr);
        return;
    }
    connection->setRemoteSession(carrier);
    carrier->AddConnection(connection, carrier->GetRemoteSession()->GetReadBufferSize());
    ConnectionManager::AddConnection(connection);
    const std::uint64_t sessionNumber = carrier->GetLogID();
    connection->Connect(
        host, port, proxy,
        [completion, sessionNumber](ConnectResult result)
        {
            if (result != ConnectResult::Connected)
            {
                // The failed connection leaves the carrier,
                // whose lost-connection path tries again.
                return;
            }
            klhelper::Log(klhelper::LogFormat(L"CarrierReconnectLogic[%1%]::"
                                              L"HandleReconnect(): Reconnect "
                                              L"successful") %
                              sessionNumber,
                          klhelper::LogLevelInfo);
            completion();
        },
        kConnectTimeoutSeconds);
}

void CarrierReconnectLogic::HandleReconnectClient()
{
    m_Reconnecting = false;
    ++m_TotalReconnectCount;
    m_AttemptCount = 0;
}

void CarrierReconnectLogic::HandleReconnectServerInternal(std::uint32_t ackNumber,
                                                          std::uint64_t sessionNumber)
{
    ++m_TotalReconnectCount;
    m_Reconnecting = false;
    klhelper::Log(
        klhelper::LogFormat(L"CarrierReconnectLogic[%1%]::HandleReconnectServerInternal():"
                            L" AckNumber: %2%, TotalReconnectCount %3%") %
            sessionNumber % ackNumber % m_TotalReconnectCount,
        klhelper::LogLevelInfo);
    CountEvent(CAsioStatistics::Reconnects, 1);
}

void CarrierReconnectLogic::CancelRetry()
{
    m_RetryTimer.Cancel();
}

}  // namespace klasiolib

#include "transport/carriers/stream/HttpCarrier.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/connections/HttpTunnelConnection.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
// The tunnel server's fast state in which its first send counts as kind 1.
constexpr std::int32_t kFastStateActive = 2;
}  // namespace

HttpCarrier::HttpCarrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand)
    : TcpCarrierBase(std::move(session), strand)
{
    SetTransportKind(Type_Http);
    IncrementGauge(CAsioStatistics::RemoteSessionTypeHttp);
}

HttpCarrier::~HttpCarrier()
{
    ClearCallbacks();
    DecrementGauge(CAsioStatistics::RemoteSessionTypeHttp);
}

void HttpCarrier::SetHttpConnections(std::shared_ptr<ConnectionContainerHttp> connections)
{
    m_HttpConnections = connections;
    SetConnectionContainer(std::move(connections));
}

bool HttpCarrier::SendBuffer(const std::shared_ptr<ICmdBuffer>& buffer, bool onlyFirst,
                             std::vector<Handler> handlers)
{
    if (m_RemoteSession->GetDirection() == SessionDirection::Dir_Outgoing)
    {
        const auto connection = m_Connections->GetFirstConnection();
        if (!connection)
        {
            EndCarrier(true, nullptr);
            return false;
        }
        MoveSendQueueToCurrentSendQueue(onlyFirst);
        ReportBytesToSend(buffer->Size());
        connection->SendData(buffer, std::move(handlers));
        return true;
    }
    if (m_RemoteSession->IsDefaultCarrierEnding())
    {
        PostCompletions(handlers, error::make_error_code(error::remote_session_ending));
        return false;
    }
    ReportBytesToSend(buffer->Size());
    MoveSendQueueToCurrentSendQueue(onlyFirst);
    if (GetTransportState() == Type_Http)
    {
        SetTransportKind(m_FastState.load() == kFastStateActive ? 1 : 0);
    }
    QueueGetData(buffer->Data(), buffer->Size(), std::move(handlers));
    return false;
}

std::uint32_t HttpCarrier::GetDeactivationInfo() const
{
    return IsFastMode() ? 2 : 1;
}

bool HttpCarrier::IsFastMode() const
{
    const auto connection = m_Connections->GetFirstConnection();
    if (!connection || connection->GetConnectionProtocol() != IConnection::Type_HttpOut)
    {
        return false;
    }
    const auto* fast = dynamic_cast<const IFastModeConnection*>(connection.get());
    return fast && fast->IsHttpFastActive();
}

void HttpCarrier::StartReading()
{
    if (const auto connection = m_Connections->GetFirstConnection())
    {
        connection->StartRead();
    }
}

void HttpCarrier::SendKeepAliveBeep()
{
    if (m_RemoteSession->GetDirection() == SessionDirection::Dir_Outgoing)
    {
        SendCmdNow(std::make_shared<klhelper::CCommand>(klhelper::CMD_KEEPALIVEBEEP), nullptr,
                   nullptr, false);
    }
}

void HttpCarrier::StopTransport()
{
    ClearCallbacks();
}

void HttpCarrier::QueueGetData(const std::uint8_t* data, std::size_t size,
                               std::vector<Handler> handlers)
{
    {
        std::lock_guard<std::mutex> lock(m_GetMutex);
        QueuedGetData entry;
        entry.bytes.assign(data, data + size);
        entry.handlers = std::move(handlers);
        m_GETSendBuffer.push_back(std::move(entry));
    }
    WakePendingGet();
}

void HttpCarrier::WakePendingGet()
{
    if (!m_HttpConnections)
    {
        return;
    }
    const auto connection = m_HttpConnections->GetWaitingGetConnection();
    if (auto* waiting = dynamic_cast<IWaitingGetConnection*>(connection.get()))
    {
        waiting->SendWaitingGETData(false);
    }
}

std::size_t HttpCarrier::ReadGetData(std::string& out, std::size_t maxBytes,
                                     std::vector<Handler>& handlers)
{
    std::lock_guard<std::mutex> lock(m_GetMutex);
    std::size_t queued = 0;
    for (const QueuedGetData& entry : m_GETSendBuffer)
    {
        queued += entry.bytes.size() - entry.offset;
    }
    out.reserve(out.size() + std::min(maxBytes, queued));
    std::size_t copied = 0;
    while (copied < maxBytes && !m_GETSendBuffer.empty())
    {
        QueuedGetData& front = m_GETSendBuffer.front();
        const std::size_t left = front.bytes.size() - front.offset;
        const std::size_t take = std::min(maxBytes - copied, left);
        out.append(reinterpret_cast<const char*>(front.bytes.data() + front.offset), take);
        front.offset += take;
        copied += take;
        if (front.offset == front.bytes.size())
        {
            for (Handler& handler : front.handlers)
            {
                handlers.push_back(std::move(handler));
            }
            m_GETSendBuffer.pop_front();
        }
    }
    return copied;
}

void HttpCarrier::StoreLastGetAnswer(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_AnswerMutex);
    m_LastGetAnswer.assign(data, data + size);
}

std::vector<std::uint8_t> HttpCarrier::GetLastGetAnswer() const
{
    std::lock_guard<std::mutex> lock(m_AnswerMutex);
    return m_LastGetAnswer;
}

std::size_t HttpCarrier::GetQueuedGetBuffers() const
{
    std::lock_guard<std::mutex> lock(m_GetMutex);
    return m_GETSendBuffer.size();
}

void HttpCarrier::ClearCallbacks()
{
    std::deque<QueuedGetData> taken;
    {
        std::lock_guard<std::mutex> lock(m_GetMutex);
        taken.swap(m_GETSendBuffer);
    }
    const auto code = error::make_error_code(error::remote_session_ending);
    for (QueuedGetData& entry : taken)
    {
        PostCompletions(entry.handlers, code);
    }
    const std::size_t left = GetQueuedGetBuffers();
    if (left != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSessionHttp[%1%]::ClearCallbacks(): "
                                          L"GETSendBuffer not empty, size=%2%") %
                          GetLogID() % left,
                      klhelper::LogLevelError);
    }
}

}  // namespace klasiolib

#include "transport/udp/connection/UdpConnectionCreatorBackend.h"

#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/EmergingUdpConnection.h"

namespace klasiolib
{

UdpConnectionCreatorBackend::UdpConnectionCreatorBackend(
    std::shared_ptr<EmergingUdpConnection> connection, bool requester, ResultCallback result,
    FinishedCallback finished)
    : m_Connection(std::move(connection)),
      m_Result(std::move(result)),
      m_Finished(std::move(finished)),
      m_Requester(requester)
{
}

UdpConnectionCreatorBackend::~UdpConnectionCreatorBackend() = default;

void UdpConnectionCreatorBackend::ReportResult(std::int32_t code, bool flag)
{
    ResultCallback callback = std::move(m_Result);
    m_Result = nullptr;
    if (callback)
    {
        callback(code, flag);
    }
}

void UdpConnectionCreatorBackend::SignalFinished()
{
    FinishedCallback callback = std::move(m_Finished);
    m_Finished = nullptr;
    if (callback)
    {
        callback();
    }
}

void UdpConnectionCreatorBackend::Fail()
{
    ReportResult(ResultFailure, false);
    SignalFinished();
}

std::shared_ptr<CUdpConnection> UdpConnectionCreatorBackend::GetConnection()
{
    if (!m_Connection->ApplyRemoteEndpoint())
    {
        return nullptr;
    }
    return m_Connection->GetConnection();
}

}  // namespace klasiolib

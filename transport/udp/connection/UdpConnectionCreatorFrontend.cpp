#include "transport/udp/connection/UdpConnectionCreatorFrontend.h"

#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/EmergingUdpConnection.h"
#include "transport/udp/connection/UdpConnectionCreatorBackend.h"

namespace klasiolib
{

UdpConnectionCreatorFrontend::~UdpConnectionCreatorFrontend() = default;

std::shared_ptr<CUdpConnection> UdpConnectionCreatorFrontend::GetUdpConnection()
{
    return m_Connection ? m_Connection->TakeConnection() : nullptr;
}

void UdpConnectionCreatorFrontend::SetMachine(std::shared_ptr<UdpConnectionCreatorBackend> machine,
                                              std::shared_ptr<EmergingUdpConnection> connection)
{
    m_Machine = std::move(machine);
    m_Connection = std::move(connection);
}

}  // namespace klasiolib

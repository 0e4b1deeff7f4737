#include "transport/udp/connection/EmergingUdpConnection.h"

#include <algorithm>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "transport/sessions/IRemoteSender.h"
#include "transport/sessions/SessionTypes.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/UdpFirewallConsideration.h"

namespace klasiolib
{

EmergingUdpConnection::EmergingUdpConnection(std::shared_ptr<CUdpConnection> connection,
                                             std::shared_ptr<IRemoteSender> sender)
    : m_Connection(std::move(connection)), m_Sender(std::move(sender))
{
    m_Connection->SetFirewallConsideration(std::make_shared<UdpFirewallConsideration>());
}

EmergingUdpConnection::~EmergingUdpConnection() = default;

klhelper::IOStrand& EmergingUdpConnection::GetStrand()
{
    return m_Connection->GetStrand();
}

IUdpSocket& EmergingUdpConnection::GetSocket()
{
    return m_Connection->GetSocket();
}

bool EmergingUdpConnection::IsSocketOpen()
{
    return m_Connection->GetSocket().IsOpen();
}

IUdpSocket::Endpoint& EmergingUdpConnection::GetRemoteEndpoint()
{
    return m_Connection->GetSocket().RemoteEndpoint();
}

IUdpSocket::Endpoint EmergingUdpConnection::GetLocalEndpoint(boost::system::error_code& error)
{
    return m_Connection->GetSocket().LocalEndpoint(error);
}

void EmergingUdpConnection::SendTo(IUdpCmdBuffer& buffer, const IUdpSocket::Endpoint& endpoint,
                                   IUdpSocket::IoHandler handler)
{
    m_Connection->GetSocket().AsyncSendTo(buffer, endpoint, std::move(handler));
}

void EmergingUdpConnection::ReceiveFrom(IUdpCmdBuffer& buffer, IUdpSocket::Endpoint& sender,
                                        IUdpSocket::IoHandler handler)
{
    m_Connection->GetSocket().AsyncReceiveFrom(buffer, sender, std::move(handler));
}

UdpCmdBufferPtr EmergingUdpConnection::CreateBuffer(const klhelper::CCommand& command)
{
    return m_Connection->GetBufferFactory()->CreateFromCCommand(command);
}

UdpCmdBufferPtr EmergingUdpConnection::CreateReceiveBuffer()
{
    return m_Connection->GetBufferFactory()->CreateForReceive();
}

void EmergingUdpConnection::SendViaSession(const klhelper::CCommand& command)
{
    m_Sender->SendCmd(command, nullptr, nullptr, CarrierType_Router);
}

std::uint16_t EmergingUdpConnection::GetLocalID() const
{
    return m_Connection->GetLocalID();
}

void EmergingUdpConnection::SetPartnerID(std::uint16_t partnerID)
{
    m_Connection->SetPartnerID(partnerID);
}

std::uint32_t EmergingUdpConnection::GetConnectionNumber() const
{
    return m_Connection->GetConnectionNumber();
}

void EmergingUdpConnection::SetMaxPacketSize(std::uint16_t size)
{
    m_Connection->RaiseMaxPacketSize(std::clamp(size, kMinPacketSize, kMaxPacketSize));
}

void EmergingUdpConnection::ApplyActiveFlag(std::uint16_t flags)
{
    m_Active = (flags & kFlagActive) != 0;
}

void EmergingUdpConnection::ApplyWideFlag(std::uint16_t flags)
{
    m_Wide = (flags & kFlagWide) != 0;
}

void EmergingUdpConnection::ApplyTransmissionFlag(std::uint16_t flags)
{
    if ((flags & kFlagTransmissionControl) != 0)
    {
        m_Connection->ActivateTransmissionControl();
    }
}

void EmergingUdpConnection::ApplyDetachFlags(std::uint16_t flags)
{
    if ((flags & kFlagDetach) == 0)
    {
        return;
    }
    m_DetachValue = (flags & kFlagDetachValue) != 0 ? 1 : 0;
    if ((flags & kFlagKeepActive) == 0)
    {
        klhelper::Log(L"HolePunchingConnection.DetachPassiveCarrier", klhelper::LogLevelWarning);
        m_Active = false;
    }
}

bool EmergingUdpConnection::ApplyRemoteEndpoint()
{
    const IUdpSocket::Endpoint& remote = m_Connection->GetSocket().RemoteEndpoint();
    if (!remote.address().is_v4())
    {
        klhelper::Log(klhelper::LogFormat(L"EmergingUdpConnection[%1%]::ApplyRemoteEndpoint(): "
                                          L"the remote endpoint is not IPv4") %
                          m_Connection->GetConnectionID(),
                      klhelper::LogLevelError);
        return false;
    }
    m_Connection->SetRemoteAddress(remote.address().to_v4().to_uint(), remote.port());
    return true;
}

void EmergingUdpConnection::DeliverDatagram(const boost::system::error_code& error,
                                            std::size_t count, const UdpCmdBufferPtr& buffer,
                                            const IUdpSocket::Endpoint& sender)
{
    m_Connection->DeliverDatagram(error, count, buffer, sender);
}

void EmergingUdpConnection::ConsiderFirewall()
{
    m_Connection->GetFirewallConsideration().Consider();
}

void EmergingUdpConnection::SetFirewallConsideration(
    std::shared_ptr<UdpFirewallConsideration> consideration)
{
    m_Connection->SetFirewallConsideration(std::move(consideration));
}

void EmergingUdpConnection::StopIfUnattached()
{
    auto self = shared_from_this();
    GetStrand().Post(
        [self]
        {
            if (!self->m_Connection->GetCarrier())
            {
                self->m_Connection->Close(false);
            }
        });
}

std::shared_ptr<CUdpConnection> EmergingUdpConnection::TakeConnection()
{
    m_Connection->SetPassive(!m_Active);
    return m_Connection;
}

}  // namespace klasiolib

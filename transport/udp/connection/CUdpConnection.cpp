#include "transport/udp/connection/CUdpConnection.h"

#include <algorithm>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>

#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "transport/base/AsioLibError.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/buffers/UdpDatagramCmdBuffer.h"
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/carrier/UdpCarrier.h"
#include "transport/udp/connection/NativeUdpSocket.h"
#include "transport/udp/connection/UdpFirewallConsideration.h"

namespace klasiolib
{

std::shared_ptr<CUdpConnection> CUdpConnection::LegacyFactory()
{
    std::shared_ptr<CUdpConnection> connection(new CUdpConnection());
    connection->m_Socket = NativeUdpSocket::Create();
    connection->m_BufferFactory =
        std::make_shared<UdpCmdBufferFactoryLegacy>(connection->m_Statistics);
    return Register(std::move(connection));
}

std::shared_ptr<CUdpConnection> CUdpConnection::PlcFactory()
{
    return CreateWithSocketFactory([](const std::shared_ptr<CUdpConnection>&, klhelper::IOStrand&)
                                   { return NativeUdpSocket::Create(); });
}

std::shared_ptr<CUdpConnection> CUdpConnection::CreateWithSocketFactory(
    const SocketFactory& socketFactory)
{
    std::shared_ptr<CUdpConnection> connection(new CUdpConnection());
    connection->m_Socket = socketFactory(connection, connection->m_Strand);
    connection->m_BufferFactory =
        std::make_shared<UdpCmdBufferFactoryPlc>(connection->m_Statistics);
    return Register(std::move(connection));
}

std::shared_ptr<CUdpConnection> CUdpConnection::Register(std::shared_ptr<CUdpConnection> connection)
{
    ConnectionManager::AddConnection(connection);
    return connection;
}

CUdpConnection::CUdpConnection()
    : IConnection(PortUdp, PortIndexUdp),
      m_Statistics(std::make_shared<UdpStatisticsCollector>(
          UdpStatisticsCollector::kUdpConnectionPeriodSeconds)),
      m_LocalID(static_cast<std::uint16_t>(GetTransportClientID() + GetConnectionNumber())),
      m_Firewall(std::make_shared<UdpFirewallConsideration>())
{
    m_TransmissionControl = UdpTransmissionControl::CreateLegacy(m_Strand);
    m_Statistics->SetConnectionID(IConnection::GetConnectionID());
}

CUdpConnection::~CUdpConnection()
{
    if (m_Socket)
    {
        m_Socket->Shutdown(IConnection::GetConnectionID());
    }
    // The halves of a started transmission control point at each other.
    if (m_TransmissionControl && !m_TransmissionReleased)
    {
        m_TransmissionControl->Stop();
    }
}

std::uint16_t CUdpConnection::RaiseMaxPacketSize(std::uint16_t n)
{
    const std::uint16_t raised =
        std::min<std::uint16_t>(std::max(m_MaxPacketSize.load(), n), kLargestMaxPacketSize);
    m_MaxPacketSize.store(raised);
    return raised;
}

void CUdpConnection::ActivateTransmissionControl()
{
    klhelper::Log(L"Activating UDP transmission control ...", klhelper::LogLevelInfo);
    m_BufferFactory = std::make_shared<UdpCmdBufferFactoryPlc>(m_Statistics);
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_TransmissionControl = UdpTransmissionControl::CreatePacketLossControl(
        std::weak_ptr<IUdpConnectionLink>(self), m_Statistics, m_Strand);
}

void CUdpConnection::SetFirewallConsideration(
    std::shared_ptr<UdpFirewallConsideration> consideration)
{
    m_Firewall = std::move(consideration);
}

void CUdpConnection::StartTransmission()
{
    m_TransmissionControl->Start();
    std::weak_ptr<IConnection> weak = shared_from_this();
    m_TransmissionControl->ConnectSendCallback(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                std::static_pointer_cast<CUdpConnection>(self)->OnSendPossible();
            }
        });
}

void CUdpConnection::SendCommand(const klhelper::CCommand& command)
{
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post([self, command] { self->SendControlCommand(command); });
}

void CUdpConnection::SendControlCommand(const klhelper::CCommand& cmd)
{
    SendPriorityBuffer(m_BufferFactory->CreateFromCCommand(cmd));
}

void CUdpConnection::SendPriorityBuffer(const UdpCmdBufferPtr& buffer)
{
    // Marked resent: it takes the priority lane and no send cache keeps it.
    buffer->SetResent(true);
    StampAndQueue(buffer, {});
}

void CUdpConnection::SendBuffers(std::vector<UdpCmdBufferPtr> buffers, CompletionHandler handler)
{
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post(
        [self, buffers, handler]
        {
            for (std::size_t i = 0; i < buffers.size(); ++i)
            {
                std::vector<CompletionHandler> handlers;
                if (i + 1 == buffers.size() && handler)
                {
                    handlers.push_back(handler);
                }
                self->SendDataAsio(std::make_shared<UdpDatagramCmdBuffer>(buffers[i]),
                                   std::move(handlers));
            }
        });
}

void CUdpConnection::ProcessControlCommand(const klhelper::CCommand& command)
{
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post(
        [self, command]
        {
            if (!self->m_Closing)
            {
                self->m_TransmissionControl->ProcessUdpControlCommands(command);
            }
        });
}

void CUdpConnection::CountEvent(std::uint32_t counter)
{
    m_Statistics->Add(counter, 1);
}

void CUdpConnection::CollectPendingPackets(CollectHandler handler)
{
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post(
        [self, handler]
        {
            const PendingPackets pending = self->m_TransmissionControl->GetPendingPackets();
            UnacknowledgedBufferCollector collector;
            collector.sendCache = pending.sendCache;
            collector.lastInOrder = pending.lastInOrder;
            for (const UdpSendQueue* queue : {&self->m_SendQueue, &self->m_SetAside})
            {
                for (const SendCompletion& entry : queue->FlowControlled())
                {
                    if (entry.buffer && entry.buffer->NeedsSendCache())
                    {
                        collector.queued.push_back(entry.buffer);
                    }
                }
            }
            handler(collector);
        });
}

void CUdpConnection::DeliverDatagram(const boost::system::error_code& error, std::size_t count,
                                     const UdpCmdBufferPtr& buffer,
                                     const IUdpSocket::Endpoint& sender)
{
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post(
        [self, error, count, buffer, sender]
        {
            if (!error && self->DropUnlessFromPeer(sender))
            {
                self->StartReadInternal();
                return;
            }
            self->HandleRead(error, count, std::make_shared<UdpDatagramCmdBuffer>(buffer));
        });
}

void CUdpConnection::SendDataAsio(std::shared_ptr<ICmdBuffer> buffer,
                                  std::vector<CompletionHandler> handlers)
{
    const UdpCmdBufferPtr datagram = UdpDatagramCmdBuffer::DatagramOf(buffer);
    if (!datagram)
    {
        klhelper::Log(klhelper::LogFormat(L"CUdpConnection[%1%]::SendDataAsio(): not a UDP "
                                          L"datagram, %2% Bytes discarded") %
                          IConnection::GetConnectionID() % (buffer ? buffer->Size() : 0),
                      klhelper::LogLevelError);
        PostCompletions(handlers, error::make_error_code(error::wrong_state));
        return;
    }
    m_TransmissionControl->Stamp(datagram);
    StampAndQueue(datagram, std::move(handlers));
}

void CUdpConnection::StampAndQueue(const UdpCmdBufferPtr& buffer,
                                   std::vector<CompletionHandler> handlers)
{
    buffer->SetLocalID(m_LocalID);
    const bool waitingForFlowControl = m_Sending;
    IConnection::SendDataAsio(std::make_shared<UdpDatagramCmdBuffer>(buffer), std::move(handlers));
    // Acknowledgements and resends must not wait for a full window to open:
    // the peer's window opens only with them, and both could wait forever.
    if (waitingForFlowControl && buffer->IsResent() && !m_Closing && !m_Stopping)
    {
        WriteQueued();
    }
}

void CUdpConnection::QueueData(SendEntry entry)
{
    m_SendQueue.Push(
        SendCompletion{UdpDatagramCmdBuffer::DatagramOf(entry.buffer), std::move(entry.handlers)});
    UpdateQueueFigures();
}

void CUdpConnection::UpdateQueueFigures()
{
    m_QueuedCount.store(m_SendQueue.Count());
    m_PendingBytes.store(m_SendQueue.QueuedBytes() +
                         static_cast<std::uint64_t>(std::max<std::int32_t>(m_BytesInFlight, 0)));
}

void CUdpConnection::WriteQueued()
{
    while (!m_SendQueue.Empty())
    {
        if (!m_SendQueue.HasPriority())
        {
            // The flow control decides when the next paced datagram leaves.
            m_TransmissionControl->ReadyToSend();
            return;
        }
        SendNextDatagram();
    }
}

void CUdpConnection::PostWriteDone()
{
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post([self] { self->HandleWrite({}, 0, std::make_shared<SendCompletion>()); });
}

void CUdpConnection::OnSendPossible()
{
    SendNextDatagram();
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Strand.Post(
        [self]
        {
            if (self->m_Sending && !self->m_Closing)
            {
                self->WriteQueued();
            }
        });
}

void CUdpConnection::SendNextDatagram()
{
    if (m_SendQueue.Empty() || m_Closing)
    {
        return;
    }
    auto entry = std::make_shared<SendCompletion>(m_SendQueue.Pop());
    if (entry->buffer)
    {
        m_TransmissionControl->BeforeSend(entry->buffer);
        m_BytesInFlight += static_cast<std::int32_t>(entry->buffer->GetSize());
        auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
        m_Socket->AsyncSend(*entry->buffer,
                            boost::asio::bind_executor(
                                m_Strand.GetNative().strand,
                                [self, entry](const boost::system::error_code& e, std::size_t n)
                                { self->HandleWrite(e, n, entry); }));
    }
    else
    {
        // The marker of a graceful stop: everything queued before it has
        // left the queue.
        PostCompletions(entry->handlers, boost::system::error_code());
    }
    if (m_SendQueue.Empty())
    {
        m_Sending = false;
    }
    UpdateQueueFigures();
}

void CUdpConnection::HandleWrite(const boost::system::error_code& error, std::size_t bytes,
                                 const std::shared_ptr<SendCompletion>& entry)
{
    if (entry->buffer)
    {
        m_BytesInFlight -= static_cast<std::int32_t>(entry->buffer->GetSize());
    }
    UpdateQueueFigures();
    if (!error)
    {
        if (entry->buffer)
        {
            AddBytesSent(bytes);
        }
        PostCompletions(entry->handlers, error);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CUdpConnection[%1%]::HandleWrite(): Send failed with "
                                      L"Error: %2% %3%, bytes_transferred=%4%") %
                      IConnection::GetConnectionID() % error.value() %
                      klhelper::Utf8ToWString(error.message()) % bytes,
                  klhelper::LogLevelInfo);
    // The carrier must learn that its batch did not leave: it ends and hands
    // what is unacknowledged to the next carrier.
    PostCompletions(entry->handlers, error);
    if (m_BytesInFlight > 0)
    {
        return;
    }
    ClearSendQueueWithError(error);
    Close(false);
}

void CUdpConnection::ClearSendQueueWithError(const boost::system::error_code& /*error*/)
{
    while (!m_SendQueue.Empty())
    {
        m_SetAside.Push(m_SendQueue.Pop());
    }
    m_Sending = false;
    UpdateQueueFigures();
}

void CUdpConnection::StartReadInternal()
{
    if (m_Reading || m_Closing)
    {
        return;
    }
    m_Reading = true;
    const UdpCmdBufferPtr buffer = m_BufferFactory->CreateForReceive();
    auto self = std::static_pointer_cast<CUdpConnection>(shared_from_this());
    m_Socket->AsyncReceive(
        *buffer,
        boost::asio::bind_executor(m_Strand.GetNative().strand,
                                   [self, buffer](const boost::system::error_code& e, std::size_t n)
                                   { self->HandleReceive(e, n, buffer); }));
}

void CUdpConnection::HandleReceive(const boost::system::error_code& error, std::size_t count,
                                   const UdpCmdBufferPtr& buffer)
{
    if (!error && DropUnlessFromPeer(m_Socket->SenderEndpoint()))
    {
        m_Reading = false;
        StartReadInternal();
        return;
    }
    HandleRead(error, count, std::make_shared<UdpDatagramCmdBuffer>(buffer));
}

bool CUdpConnection::DropUnlessFromPeer(const IUdpSocket::Endpoint& sender)
{
    // Until a set-up machine writes the peer's endpoint, the socket still
    // aims at the unspecified default and no sender can be told apart.
    const IUdpSocket::Endpoint& peer = m_Socket->RemoteEndpoint();
    if (peer.address().is_unspecified() || sender == peer)
    {
        return false;
    }
    m_Statistics->Add(UdpStatisticsCollector::WrongAddress, 1);
    return true;
}

void CUdpConnection::HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer)
{
    const UdpCmdBufferPtr datagram = UdpDatagramCmdBuffer::DatagramOf(buffer);
    if (datagram && datagram->HasLocalID(m_PartnerID))
    {
        if (const UdpCmdBufferPtr released = m_TransmissionControl->Receive(datagram))
        {
            DeliverToCarrier(released);
        }
        while (const UdpCmdBufferPtr next = m_TransmissionControl->NextDeliverable())
        {
            DeliverToCarrier(next);
        }
        if (m_TransmissionControl->IsReceiveCacheOverLimit())
        {
            klhelper::Log(klhelper::LogFormat(L"CUdpConnection[%1%]::HandleReadInternal(): "
                                              L"receive cache over its limit, connection ends") %
                              IConnection::GetConnectionID(),
                          klhelper::LogLevelError);
            Close(false);
            return;
        }
    }
    else
    {
        m_Statistics->Add(UdpStatisticsCollector::WrongAddress, 1);
    }
    StartRead();
}

void CUdpConnection::DeliverToCarrier(const UdpCmdBufferPtr& buffer)
{
    if (const auto carrier = std::dynamic_pointer_cast<UdpCarrier>(GetCarrier()))
    {
        carrier->ReceiveDatagram(buffer);
    }
}

void CUdpConnection::HandleReadError(const boost::system::error_code& error)
{
    if (error == boost::asio::error::operation_aborted)
    {
        Close(true);
        return;
    }
    const auto session = GetRemoteSession();
    klhelper::Log(klhelper::LogFormat(L"CUdpConnection[%1%]::HandleReadError(): Error occured.  "
                                      L"RemoteSession %2% (ClientID: %3%) IP: %4% Category: %5%, "
                                      L"Error: %6% (%7%)") %
                      IConnection::GetConnectionID() % (session ? session->GetObjectNumber() : 0) %
                      (session ? session->GetClientID() : 0) % klhelper::IPToString(GetRemoteIP()) %
                      klhelper::Utf8ToWString(error.category().name()) % error.value() %
                      klhelper::Utf8ToWString(error.message()),
                  klhelper::LogLevelError);
    m_Statistics->Add(UdpStatisticsCollector::ReceiveFailed, 1);
    Close(false);
}

void CUdpConnection::CloseSocketHelper()
{
    m_Socket->Shutdown(IConnection::GetConnectionID());
}

void CUdpConnection::OnStop()
{
    ClearSendQueueWithError(error::make_error_code(error::connection_stopping));
}

void CUdpConnection::OnClosed()
{
    ReleaseTransmission();
}

void CUdpConnection::ReleaseTransmission()
{
    if (m_TransmissionReleased)
    {
        return;
    }
    m_TransmissionReleased = true;
    m_Firewall->Release();
    m_TransmissionControl->Stop();
}

bool CUdpConnection::CheckCarrierType(const std::shared_ptr<Carrier>& carrier)
{
    if (!carrier || carrier->GetType() == Carrier::Type_Udp)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"CUdpConnection[%1%]::CheckCarrierType(): carrier has the "
                                      L"wrong type %2%") %
                      IConnection::GetConnectionID() % carrier->GetType(),
                  klhelper::LogLevelCritical);
    return false;
}

}  // namespace klasiolib

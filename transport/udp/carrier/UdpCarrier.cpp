#include "transport/udp/carrier/UdpCarrier.h"

#include <set>

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpCmdBufferFactory.h"
#include "transport/udp/buffers/UdpCmdBufferHandle.h"
#include "transport/udp/buffers/UdpCmdBufferLegacy.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/carrier/Heartbeat.h"
#include "transport/udp/carrier/UdpCarrierDeactivationState.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace klasiolib
{
namespace
{
// Datagrams whose order and arrival the transmission control guarantees:
// only these are carried over to the next carrier.
bool IsReliableDatagram(const IUdpCmdBuffer& buffer)
{
    const std::uint8_t type = buffer.GetCCmdType();
    return type == klhelper::CMD_UDP_PROTECTEDCCOMMAND || type == klhelper::CMD_DATA_STREAM;
}
}  // namespace

UdpCarrier::UdpCarrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand,
                       CarrierType carrierType)
    : Carrier(std::move(session), strand),
      m_CarrierType(carrierType),
      m_Heartbeat(std::make_shared<Heartbeat>())
{
    IncrementGauge(CAsioStatistics::RemoteSessionTypeUdp);
}

UdpCarrier::~UdpCarrier()
{
    klhelper::Log(L"UdpCarrier: destructing", klhelper::LogLevelVerbose);
    m_Heartbeat->Stop();
    DecrementGauge(CAsioStatistics::RemoteSessionTypeUdp);
}

void UdpCarrier::SetBufferFactory(std::shared_ptr<UdpCmdBufferFactory> factory)
{
    m_Factory = std::move(factory);
}

bool UdpCarrier::IsHeartbeatStarted() const
{
    return m_Heartbeat->IsStarted();
}

std::shared_ptr<CUdpConnection> UdpCarrier::FirstConnection() const
{
    return m_Connections
               ? std::dynamic_pointer_cast<CUdpConnection>(m_Connections->GetFirstConnection())
               : nullptr;
}

void UdpCarrier::InstallHeartbeatFunctions()
{
    std::weak_ptr<Carrier> weak = shared_from_this();
    const klhelper::CCommand heartbeat(klhelper::CMD_UDP_HEARTBEAT);
    m_Heartbeat->SetFunctions(
        [weak, heartbeat]
        {
            const auto self = std::static_pointer_cast<UdpCarrier>(weak.lock());
            if (!self)
            {
                return;
            }
            if (const auto connection = self->FirstConnection())
            {
                connection->SendCommand(heartbeat);
            }
        },
        [weak]
        {
            if (const auto self = std::static_pointer_cast<UdpCarrier>(weak.lock()))
            {
                self->m_Strand.Post([self] { self->HeartbeatLost(); });
            }
        });
}

bool UdpCarrier::Activate()
{
    klhelper::Log(L"Activating UDP carrier ...", klhelper::LogLevelInfo);
    const auto connection = FirstConnection();
    if (connection && !connection->IsPassive())
    {
        m_Heartbeat->Start();
    }
    return true;
}

std::uint16_t UdpCarrier::GetMaxDatagramSize() const
{
    const auto connection = FirstConnection();
    return connection ? connection->GetMaxPacketSize() : 0;
}

void UdpCarrier::SetHandlersOfLastCmd(Handler handler, Handler ackHandler)
{
    if (!m_Pending.empty())
    {
        m_Pending.back()->SetHandlers(std::move(handler), std::move(ackHandler));
    }
}

bool UdpCarrier::QueueCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                          bool /*pushFront*/)
{
    if (!m_Factory)
    {
        return false;
    }
    UdpCmdBufferPtr buffer = m_Factory->CreateFromCCommand(command);
    const std::size_t receiveHeader = buffer->GetBufferKind() == UdpBufferKindLegacy
                                          ? UdpCmdBufferLegacy::kHeaderSize
                                          : UdpCmdBufferPlc::kHeaderSize;
    if (buffer->GetSendBuffers().TotalSize() > receiveHeader + kUdpReceivePayload)
    {
        // The partner's receive would cut it and drop it unseen: refused
        // here, so that its owner hears of it. A batch goes on behind it.
        klhelper::Log(
            klhelper::LogFormat(L"UdpCarrier[%1%]::QueueCmd(): %2% with %3% payload "
                                L"bytes does not fit one datagram") %
                GetLogID() %
                klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())) %
                command.GetLength(),
            klhelper::LogLevelError);
        const auto tooLong = error::make_error_code(error::length_too_long);
        PostCompletion(handler, tooLong);
        PostCompletion(ackHandler, tooLong);
        return true;
    }
    buffer->SetHandlers(std::move(handler), std::move(ackHandler));
    m_Pending.push_back(std::move(buffer));
    return true;
}

void UdpCarrier::SendCompleteQueue(bool /*onlyFirst*/)
{
    m_InFlight.assign(m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    const auto connection = FirstConnection();
    if (!connection)
    {
        FallBack();
        return;
    }
    std::weak_ptr<Carrier> weak = shared_from_this();
    connection->SendBuffers(
        m_InFlight,
        [weak](const boost::system::error_code& error)
        {
            if (const auto self = std::static_pointer_cast<UdpCarrier>(weak.lock()))
            {
                self->m_Strand.Post([self, error] { self->HandleWrite(error); });
            }
        });
}

void UdpCarrier::HandleWrite(const boost::system::error_code& error)
{
    if (error)
    {
        // The batch is held: it counts as unacknowledged when the carrier
        // ends, which it does now.
        if (!Ending)
        {
            klhelper::Log(klhelper::LogFormat(L"UdpCarrier[%1%]::HandleWrite: did not start "
                                              L"sending again (IsEnding=%2%, IsStopping=%3%)") %
                              GetLogID() % Ending % m_FallingBack,
                          klhelper::LogLevelCritical);
        }
        FallBack();
        return;
    }
    for (const UdpCmdBufferPtr& buffer : m_InFlight)
    {
        AddBytesSent(buffer->GetSize());
        PostCompletion(buffer->GetCompletionHandler(), error);
        // A datagram no send cache keeps is never acknowledged by the peer:
        // its acknowledgement is that it left.
        if (!buffer->NeedsSendCache())
        {
            PostCompletion(buffer->GetAckHandler(), error);
        }
    }
    m_InFlight.clear();
    Sending = false;
    StartSending(false);
}

void UdpCarrier::ReceiveDatagram(const UdpCmdBufferPtr& datagram)
{
    auto self = std::static_pointer_cast<UdpCarrier>(shared_from_this());
    m_Strand.Post([self, datagram] { self->ReceiveDatagramInternal(datagram); });
}

void UdpCarrier::SkipDeliveredThrough(std::uint32_t number)
{
    if (!m_DeliveredThrough || IsPacketNumberAfter(number, *m_DeliveredThrough))
    {
        m_DeliveredThrough = number;
    }
}

void UdpCarrier::ReceiveDatagramInternal(const UdpCmdBufferPtr& datagram)
{
    const UdpPacketNumber number = datagram->GetPacketNumber();
    if (number && m_DeliveredThrough && !IsPacketNumberAfter(*number, *m_DeliveredThrough))
    {
        klhelper::Log(klhelper::LogFormat(L"UdpCarrier[%1%]: packet %2% came through the "
                                          L"partner's flush already") %
                          GetLogID() % *number,
                      klhelper::LogLevelVerbose);
        if (const auto connection = FirstConnection())
        {
            connection->CountEvent(UdpStatisticsCollector::DuplicatePacket);
        }
        return;
    }
    const PeekStreamBuf& frame = datagram->GetStreamBuf();
    AddBytesReceived(frame.Size());
    CountEvent(CAsioStatistics::TransferRateIccmd, frame.Size());
    // One datagram holds one whole frame: nothing is kept for the next one.
    CCommandStreamParser parser;
    parser.Append(frame.Data(), frame.Size());
    klhelper::CCommand command;
    CCommandHeader header;
    const boost::system::error_code result = parser.Parse(command, header);
    if (result == error::make_error_code(error::not_enough_data))
    {
        if (const auto connection = FirstConnection())
        {
            connection->CountEvent(UdpStatisticsCollector::InvalidPacket);
        }
        return;
    }
    if (result)
    {
        HandleParseError(result);
        return;
    }
    command.SetPieceFlags(datagram->GetFlags());
    ProcessCommand(command, header);
}

void UdpCarrier::ProcessCommand(klhelper::CCommand& command, const CCommandHeader& header)
{
    switch (command.GetCommandType())
    {
        case klhelper::CMD_UDP_RESENDPACKETS:
        case klhelper::CMD_UDP_ACKPACKETS:
        case klhelper::CMD_UDP_ACK2:
            if (const auto connection = FirstConnection())
            {
                connection->ProcessControlCommand(command);
            }
            return;
        case klhelper::CMD_UDP_HEARTBEAT:
            m_Heartbeat->Received();
            return;
        default:
            Carrier::ProcessCommand(command, header);
            return;
    }
}

void UdpCarrier::HandleParseError(const boost::system::error_code& error)
{
    if (error == error::make_error_code(error::wrong_magic_code))
    {
        if (const auto connection = FirstConnection())
        {
            connection->CountEvent(UdpStatisticsCollector::InvalidPacket);
        }
        return;
    }
    Carrier::HandleParseError(error);
}

bool UdpCarrier::HasLostHeartbeat() const
{
    return m_Heartbeat->IsLost();
}

void UdpCarrier::HeartbeatLost()
{
    const auto session = m_RemoteSession;
    if (session && session->GetCurrentCarrierType() == m_CarrierType)
    {
        auto self = std::static_pointer_cast<UdpCarrier>(shared_from_this());
        session->SwitchToDefaultCarrier(
            [self, session](bool switched)
            {
                if (!switched && session->GetCurrentCarrierType() == self->m_CarrierType)
                {
                    session->ForceDefaultCarrier();
                }
                self->CloseUdpConnection();
            });
        return;
    }
    CloseUdpConnection();
}

void UdpCarrier::FallBack()
{
    if (m_FallingBack)
    {
        return;
    }
    m_FallingBack = true;
    HeartbeatLost();
}

void UdpCarrier::CloseUdpConnection()
{
    if (const auto connection = FirstConnection())
    {
        connection->Close(false);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"UdpCarrier[%1%]::CloseUdpConnection(): No UdpConnection.") %
                      GetLogID(),
                  klhelper::LogLevelWarning);
    // Nothing will end the carrier for it.
    if (!Ending)
    {
        EndCarrier(false, nullptr);
    }
}

void UdpCarrier::OnCarrierRemoved()
{
    m_Heartbeat->Stop();
    // What no flush carries on completes here, once.
    const auto failed = error::make_error_code(error::remote_session_ending);
    std::vector<UdpCmdBufferPtr> held(m_InFlight.begin(), m_InFlight.end());
    held.insert(held.end(), m_Pending.begin(), m_Pending.end());
    for (const UdpCmdBufferPtr& buffer : held)
    {
        if (!IsReliableDatagram(*buffer))
        {
            PostCompletion(buffer->GetCompletionHandler(), failed);
            PostCompletion(buffer->GetAckHandler(), failed);
        }
    }
}

std::shared_ptr<CarrierDeactivationState> UdpCarrier::CreateCarrierDeactivationState()
{
    return std::make_shared<UdpCarrierDeactivationState>(m_CarrierType);
}

void UdpCarrier::FillOwnCarrierDeactivationState(
    const std::shared_ptr<CarrierDeactivationState>& state,
    const std::function<void(std::shared_ptr<CarrierDeactivationState>)>& completion,
    const std::shared_ptr<IConnection>& connection)
{
    auto self = std::static_pointer_cast<UdpCarrier>(shared_from_this());
    Carrier::FillOwnCarrierDeactivationState(
        state,
        [self, connection, completion](std::shared_ptr<CarrierDeactivationState> filled)
        { self->FillUdpPart(filled, connection, completion); },
        connection);
}

void UdpCarrier::FillUdpPart(
    const std::shared_ptr<CarrierDeactivationState>& state,
    const std::shared_ptr<IConnection>& given,
    const std::function<void(std::shared_ptr<CarrierDeactivationState>)>& completion)
{
    if (m_Heartbeat->IsLost())
    {
        state->SetHeartbeatMark(1);
        state->SetCreatorValue(m_CreatorFlag);
    }
    auto connection = FirstConnection();
    if (!connection)
    {
        connection = std::dynamic_pointer_cast<CUdpConnection>(given);
    }
    const auto udpState = std::dynamic_pointer_cast<UdpCarrierDeactivationState>(state);
    if (!connection || !udpState)
    {
        klhelper::Log(klhelper::LogFormat(L"UdpCarrier[%1%]::FillOwnCarrierDeactivationState(): "
                                          L"No UdpConnection.") %
                          GetLogID(),
                      klhelper::LogLevelError);
        completion(state);
        return;
    }
    udpState->SetPassive(connection->IsPassive());
    auto self = std::static_pointer_cast<UdpCarrier>(shared_from_this());
    connection->CollectPendingPackets(
        [self, udpState, completion](const UnacknowledgedBufferCollector& collector)
        {
            self->m_Strand.Post(
                [self, udpState, completion, collector]
                {
                    FlushEntries entries;
                    if (collector.sendCache)
                    {
                        entries = collector.sendCache->GetEntries();
                    }
                    std::set<const IUdpCmdBuffer*> seen;
                    std::uint32_t highest = 0;
                    for (const auto& entry : entries)
                    {
                        seen.insert(entry.second.get());
                        highest = entry.first;
                    }
                    for (const UdpCmdBufferPtr& buffer : collector.queued)
                    {
                        const UdpPacketNumber number = buffer->GetPacketNumber();
                        if (number && seen.insert(buffer.get()).second)
                        {
                            entries.emplace_back(*number, buffer);
                            highest = *number;
                        }
                    }
                    // Datagrams the connection never saw get the numbers that
                    // would have come next.
                    std::vector<UdpCmdBufferPtr> held(self->m_InFlight.begin(),
                                                      self->m_InFlight.end());
                    held.insert(held.end(), self->m_Pending.begin(), self->m_Pending.end());
                    for (const UdpCmdBufferPtr& buffer : held)
                    {
                        if (IsReliableDatagram(*buffer) && seen.insert(buffer.get()).second)
                        {
                            entries.emplace_back(++highest, buffer);
                        }
                    }
                    udpState->FillFromCollector(entries, collector.lastInOrder.value_or(0));
                    completion(udpState);
                });
        });
}

}  // namespace klasiolib

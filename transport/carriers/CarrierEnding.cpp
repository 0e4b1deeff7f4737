// The end of a carrier: the end-session exchange, the handlers of received
// CMD_ENDSESSION and CMD_DISCONNECT, and EndCarrier.
#include <boost/asio/error.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/net/ConnectionKindNames.h"
#include "core/net/NetworkAddress.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/connections/CTcpConnectionBase.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
constexpr std::uint16_t kEndSessionPayloadSize = 4;
constexpr std::uint32_t kTimeoutReasonA = 5;
constexpr std::uint32_t kTimeoutReasonB = 6;

}  // namespace

void Carrier::SendFinalCommand(std::uint16_t type, const void* payload, std::uint32_t length,
                               Handler handler, Handler ackHandler)
{
    SendCmd(klhelper::CCommand(type, payload, length), std::move(handler), std::move(ackHandler));
}

void Carrier::EndSession(std::uint32_t reason)
{
    if (EndSessionStarted || Ending)
    {
        return;
    }
    EndSessionStarted = true;
    if (IsReconnecting() && m_RemoteSession->GetDirection() == SessionDirection::Dir_Outgoing)
    {
        // Our link was lost and we are replacing it: no final command can
        // reach the partner now, and every further attempt would only bring
        // back a session that is being ended (its lost connections try
        // again for up to two minutes). The partner's own wait for our
        // reconnect ends its side.
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::EndSession(): ended while reconnecting, "
                                          L"ClientID %2%, reason %3%") %
                          GetLogID() % GetClientID() % reason,
                      klhelper::LogLevelInfo);
        if (EndReason == 0)
        {
            EndReason = reason;
        }
        EndCarrier(true, nullptr);
        return;
    }
    if (GetType() == Type_Tcp)
    {
        const auto first =
            std::dynamic_pointer_cast<CTcpConnectionBase>(m_Connections->GetFirstConnection());
        if (first && !first->IsSocketOpen())
        {
            first->Close(false);
            return;
        }
    }
    const bool timerFinal = SendEndingCommand(reason);
    if (EndReason == 0)
    {
        EndReason = reason;
    }
    std::weak_ptr<Carrier> weak = shared_from_this();
    m_ShutdownTimer.Start(std::chrono::seconds(kShutdownTimeoutSeconds),
                          [weak, timerFinal, reason](const boost::system::error_code& error)
                          {
                              if (const auto self = weak.lock())
                              {
                                  self->HandleShutdownTimer(error, timerFinal, reason);
                              }
                          });
}

Carrier::Handler Carrier::FinalWrittenHandler(bool final)
{
    return OnStrand([final](Carrier& self, const boost::system::error_code& error)
                    { self.HandleFinalCmdWritten(error, final); });
}

bool Carrier::SendEndingCommand(std::uint32_t reason)
{
    const bool ccmd2 = SupportsCCmd2();
    const bool endSession = SupportsEndSession();
    const std::uint32_t clientID = GetTransportClientID();
    const Handler none;
    const Handler ackWritten = OnStrand([](Carrier& self, const boost::system::error_code& error)
                                        { self.HandleFinalAckWritten(error); });
    const Handler acknowledged = OnStrand([](Carrier& self, const boost::system::error_code& error)
                                          { self.HandleFinalCmdAcknowledged(error); });

    if (reason == kEndReasonSwitchedToUdp && !EndSessionReceived)
    {
        return SendSwitchedToUdpEnding(ccmd2, ackWritten, acknowledged);
    }
    if (!endSession)
    {
        if (reason == kTimeoutReasonA || reason == kTimeoutReasonB)
        {
            SendFinalCommand(klhelper::CMD_TIMEOUT, nullptr, 0, FinalWrittenHandler(false), none);
            return false;
        }
        SendFinalCommand(klhelper::CMD_DISCONNECT, &clientID, 4, FinalWrittenHandler(true), none);
        return true;
    }
    if (EndSessionReceived)
    {
        SendFinalCommand(klhelper::CMD_DISCONNECT, &clientID, 4,
                         ccmd2 ? ackWritten : FinalWrittenHandler(true),
                         ccmd2 ? acknowledged : none);
        return EndReason != kEndReasonSwitchedToUdp;
    }
    EndSessionSent = true;
    const std::uint8_t payload[4] = {kEndSessionPayloadSize, 0, static_cast<std::uint8_t>(reason),
                                     static_cast<std::uint8_t>(reason >> 8)};
    const bool completion = GetType() != Type_Http && !ccmd2;
    SendFinalCommand(klhelper::CMD_ENDSESSION, payload, 4,
                     completion ? FinalWrittenHandler(true) : none, ccmd2 ? acknowledged : none);
    return true;
}

bool Carrier::SendSwitchedToUdpEnding(bool ccmd2, const Handler& ackWritten,
                                      const Handler& acknowledged)
{
    const Handler none;
    EndReason = kEndReasonSwitchedToUdp;
    if (m_RemoteSession->GetDirection() == SessionDirection::Dir_Outgoing)
    {
        EndSessionSent = true;
        const std::uint8_t payload[4] = {kEndSessionPayloadSize, 0, kEndReasonSwitchedToUdp, 0};
        SendFinalCommand(klhelper::CMD_ENDSESSION, payload, 4, none, ccmd2 ? acknowledged : none);
        return true;
    }
    if (ccmd2)
    {
        SendFinalCommand(klhelper::CMD_DISCONNECT_SWITCHEDTOUDP, nullptr, 0, ackWritten,
                         acknowledged);
        return false;
    }
    SendFinalCommand(klhelper::CMD_DISCONNECT_SWITCHEDTOUDP, nullptr, 0, FinalWrittenHandler(false),
                     none);
    return false;
}

void Carrier::CmdEndSession(const klhelper::CCommand& command)
{
    if (command.GetLength() < 4)
    {
        klhelper::Log(L"ProcessCommandHandler::CmdEndSession(). sData is too short",
                      klhelper::LogLevelError);
        return;
    }
    const std::uint16_t reason = klhelper::ReadLE16(command.GetData() + 2);
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdEndSession(): Received "
                                      L"CMD_ENDSESSION with reason: %2%") %
                      GetLogID() % reason,
                  klhelper::LogLevelInfo);
    if (EndSessionReceived)
    {
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdEndSession(): "
                                          L"EndRemoteSession was received again! ClientID: %2%") %
                          GetLogID() % GetClientID(),
                      klhelper::LogLevelWarning);
        return;
    }
    EndSessionReceived = true;
    EndReason = reason;
    if (EndSessionSent)
    {
        // Both sides sent CMD_ENDSESSION: each answers the other's.
        AnswerPartnersFinalCommand();
        return;
    }
    m_RemoteSession->GetHandler().SessionEnding(GetCarrierType(), EndReason);
    EndSession(EndReason);
}

void Carrier::ReceiveCmdDisconnect()
{
    if (!SupportsEndSession())
    {
        EndCarrier(true, nullptr);
        return;
    }
    if (EndSessionSent)
    {
        // The partner's answer to this carrier's CMD_ENDSESSION.
        AnswerPartnersFinalCommand();
        return;
    }
    const IdentifyRecord record = m_RemoteSession->GetIdentifyRecord();
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveCmdDisconnect(): "
                                      L"CMD_DISCONNECT received without previous CMD_ENDSESSION "
                                      L"sent! ClientID %2%, MajorVersion: %3%, MinorVersion %4%, "
                                      L"Carrier %5%") %
                      GetLogID() % GetClientID() % record.GetMajorVersion() %
                      record.GetMinorVersion() % klhelper::RouteTypeToString(GetCarrierType()),
                  klhelper::LogLevelInfo);
    EndCarrier(true, nullptr);
}

void Carrier::AnswerPartnersFinalCommand()
{
    ShutdownGracefully = true;
    if (SupportsCCmd2())
    {
        SendCmd(klhelper::CCommand(klhelper::CMD_ACK),
                OnStrand([](Carrier& self, const boost::system::error_code& error)
                         { self.HandleFinalAckWritten(error); }),
                nullptr);
    }
    else if (m_LastCmdSentFlag)
    {
        EndCarrier(true, nullptr);
    }
    // Otherwise the write completion of this carrier's CMD_ENDSESSION ends it.
}

void Carrier::HandleFinalCmdWritten(const boost::system::error_code& error, bool final)
{
    if (!error)
    {
        m_LastCmdSentFlag = true;
        if (EndSessionReceived || EndReason == kEndReasonSwitchedToUdp)
        {
            ShutdownGracefully = true;
        }
    }
    EndCarrier(final, nullptr);
}

void Carrier::HandleFinalAckWritten(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    FinalAckWasSent = true;
    TryFinishGracefully();
}

void Carrier::HandleFinalCmdAcknowledged(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    FinalCmdWasAcknowledged = true;
    TryFinishGracefully();
}

void Carrier::TryFinishGracefully()
{
    if (FinalCmdWasAcknowledged && FinalAckWasSent)
    {
        ShutdownGracefully = true;
        EndCarrier(EndReason != kEndReasonSwitchedToUdp, nullptr);
    }
}

void Carrier::HandleShutdownTimer(const boost::system::error_code& error, bool final,
                                  std::uint32_t reason)
{
    if (error)
    {
        return;
    }
    const auto first = m_Connections->GetFirstConnection();
    klhelper::Log(klhelper::LogFormat(
                      L"IProcessCommandHandler[%1%]::HandleShutdownTimer(): Timeout (%2% s) "
                      L"reached, ID: %3%, IP: %4%:%5%, %6%, %7%, SupportsCCmdV2: %8%, Reason: "
                      L"%9%/%10%, SupportsEndSession: %11%, EndSessionWasRecv: %12%, "
                      L"FinalCmdWasAck: %13%, FinalAckWasSent: %14%") %
                      GetLogID() % kShutdownTimeoutSeconds % GetClientID() %
                      klhelper::IPToString(m_RemoteIP) % (first ? first->GetPortNumber() : 0) %
                      klhelper::RouteTypeToString(GetCarrierType()) % SessionTypeText() %
                      SupportsCCmd2() % reason % EndReason % SupportsEndSession() %
                      EndSessionReceived % FinalCmdWasAcknowledged % FinalAckWasSent,
                  klhelper::LogLevelInfo);
    EndCarrier(final, nullptr);
}

void Carrier::EndCarrier(bool final, std::shared_ptr<IConnection> connection)
{
    auto self = shared_from_this();
    m_Strand.Post([self, final, connection] { self->EndCarrierInternal(final, connection); });
}

void Carrier::EndCarrierInternal(bool final, const std::shared_ptr<IConnection>& connection)
{
    if (Ending)
    {
        return;
    }
    // Asked before the carrier counts as ending: the session may still move
    // to its other carrier, which then takes what this one never wrote.
    const std::optional<std::uint32_t> successor =
        m_RemoteSession->GetCarrierContainer().PrepareCarrierEnd(GetCarrierType());
    Ending = true;
    if (successor)
    {
        // Behind everything this carrier wrote, so that the partner reads
        // its stream to the end before it takes commands from the successor.
        WriteSwitchedMarker(*successor);
    }
    if (m_DiscardedAfterFinal != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::EndCarrierInternal: Discarded %2% "
                                          L"commands, ClientID %3%, ShutdownGracefully %4%, %5%") %
                          GetLogID() % m_DiscardedAfterFinal % GetClientID() % ShutdownGracefully %
                          SessionTypeText(),
                      klhelper::LogLevelWarning);
    }
    m_Connections->StopAll();
    CancelAckTimer();
    StopBandwidthEstimation();
    StopTransport();
    const CarrierQueueStatistics queues = GetQueueStatistics();
    if (queues.sendQueueCount != 0 || queues.currentSendQueueCount != 0 ||
        queues.sendCacheCount != 0)
    {
        klhelper::Log(klhelper::LogFormat(
                          L"Carrier[%1%]::EndCarrierInternal(): ClientID: %2% SupportsEndSession: "
                          L"%3%, SupportsCCmd2: %4%, %5%, SendQueue: %6% (%7% Bytes), "
                          L"CurrentSendQueue: %8% (%9% Bytes), SendCache: %10% (%11% Bytes)") %
                          GetLogID() % GetClientID() % SupportsEndSession() % SupportsCCmd2() %
                          SessionTypeText() % queues.sendQueueCount % queues.sendQueueBytes %
                          queues.currentSendQueueCount % queues.currentSendQueueBytes %
                          queues.sendCacheCount % queues.sendCacheBytes,
                      ShutdownGracefully ? klhelper::LogLevelError : klhelper::LogLevelInfo);
    }
    if (successor)
    {
        FailWrittenSendOperations();
    }
    else
    {
        FailAllSendOperations();
    }
    std::weak_ptr<Carrier> weak = shared_from_this();
    DeactivateCarrier(
        [weak, final](std::shared_ptr<CarrierDeactivationState> state)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            self->m_RemoteSession->RemoveCarrier(self->GetCarrierType(), std::move(state), final);
            self->m_ShutdownTimer.Cancel();
            self->OnCarrierRemoved();
        },
        connection);
}

void Carrier::DeactivateCarrier(
    std::function<void(std::shared_ptr<CarrierDeactivationState>)> completion,
    std::shared_ptr<IConnection> connection)
{
    FillOwnCarrierDeactivationState(CreateCarrierDeactivationState(), completion, connection);
}

std::shared_ptr<CarrierDeactivationState> Carrier::CreateCarrierDeactivationState()
{
    return std::make_shared<CarrierDeactivationState>(GetCarrierType());
}

void Carrier::FillOwnCarrierDeactivationState(
    const std::shared_ptr<CarrierDeactivationState>& state,
    const std::function<void(std::shared_ptr<CarrierDeactivationState>)>& completion,
    const std::shared_ptr<IConnection>& /*connection*/)
{
    state->SetRemoteIP(m_RemoteIP);
    state->SetEndReason(EndReason);
    state->SetSupportsEndSession(SupportsEndSession());
    state->SetShutdownGracefully(ShutdownGracefully);
    state->SetTransportInfo(GetDeactivationInfo());
    state->SetTransportState(GetQueueStatistics().transportState);
    state->SetDisconnectSwitchedToUdp(m_DisconnectSwitchedToUdp);
    completion(state);
}

}  // namespace klasiolib

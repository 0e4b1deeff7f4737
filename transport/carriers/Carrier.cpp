#include "transport/carriers/Carrier.h"

#include <boost/asio/error.hpp>

#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/measurement/CBandwidthEstimator.h"
#include "core/net/ConnectionKindNames.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/base/TransportClock.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kSerialHalf = 0x7FFFFFFE;

bool IsFinalCommandType(std::uint16_t type)
{
    return type == klhelper::CMD_DISCONNECT || type == klhelper::CMD_TIMEOUT ||
           type == klhelper::CMD_DISCONNECT_SWITCHEDTOUDP || type == klhelper::CMD_ENDSESSION;
}

bool PassesAfterFinalCommand(std::uint16_t type)
{
    return type == klhelper::CMD_RECONNECT_TO_SESSION ||
           type == klhelper::CMD_RECONNECT_TO_SESSION_ANSWER || type == klhelper::CMD_ACK;
}

std::wstring CommandName(std::uint16_t type)
{
    return klhelper::CommandToString(static_cast<std::int16_t>(type));
}

std::wstring ErrorText(const boost::system::error_code& error)
{
    return klhelper::Utf8ToWString(error.message());
}
}  // namespace

bool IsSerialAfter(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t difference = a - b;
    return difference >= 1 && difference <= kSerialHalf;
}

std::wstring Carrier::TypeToString(int type)
{
    switch (type)
    {
        case Type_Unknown:
            return L"Type_Unknown";
        case Type_Tcp:
            return L"Type_Tcp";
        case Type_Http:
            return L"Type_Http";
        case Type_Udp:
            return L"Type_Udp";
        default:
            return L"Type_?";
    }
}

Carrier::Carrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand)
    : m_CongestionControl(CongestionControl::kUpperThreshold, CongestionControl::kLowerThreshold),
      m_RemoteSession(std::move(session)),
      m_Strand(strand),
      m_AckTimer(strand),
      m_ShutdownTimer(strand),
      m_BandwidthEstimatorTimer(strand)
{
    m_CongestionControl.SetSession(m_RemoteSession);
}

Carrier::~Carrier()
{
    if (m_DiscardedWhileEnding != 0 || m_DiscardedReceived != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::~Carrier(): Discarded %2%/%3% commands, "
                                          L"ClientID %4%, ShutdownGracefully %5%, %6%") %
                          GetLogID() % m_DiscardedWhileEnding % m_DiscardedReceived %
                          GetClientID() % ShutdownGracefully % SessionTypeText(),
                      klhelper::LogLevelWarning);
    }
    if (m_Connections)
    {
        m_Connections->Clear();
    }
}

void Carrier::SetConnectionContainer(std::shared_ptr<ConnectionContainer> connections)
{
    m_Connections = std::move(connections);
}

std::uint64_t Carrier::GetLogID() const
{
    return m_RemoteSession ? m_RemoteSession->GetObjectNumber() : 0;
}

std::uint32_t Carrier::GetClientID() const
{
    return m_RemoteSession ? m_RemoteSession->GetClientID() : 0;
}

std::wstring Carrier::SessionTypeText() const
{
    return m_RemoteSession ? SessionTypeToString(m_RemoteSession->GetSessionType())
                           : SessionTypeToString(SessionType::SessionType_Unknown);
}

bool Carrier::SupportsCCmd2() const
{
    return m_RemoteSession && m_RemoteSession->HasFeatureFlag(kFeatureCCmd2) && CanUseCCmd2();
}

bool Carrier::SupportsEndSession() const
{
    return m_RemoteSession && m_RemoteSession->SupportsEndSession() && CanUseEndSession();
}

bool Carrier::CanReconnect() const
{
    return SupportsEndSession();
}

Carrier::Handler Carrier::OnStrand(
    std::function<void(Carrier&, const boost::system::error_code&)> step)
{
    std::weak_ptr<Carrier> weak = shared_from_this();
    return [weak, step](const boost::system::error_code& error)
    {
        if (const auto self = weak.lock())
        {
            self->m_Strand.Post(
                [weak, step, error]
                {
                    if (const auto carrier = weak.lock())
                    {
                        step(*carrier, error);
                    }
                });
        }
    };
}

// --- Sending -----------------------------------------------------------------

void Carrier::SendCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler)
{
    auto shared = std::make_shared<klhelper::CCommand>(std::move(command));
    auto self = shared_from_this();
    m_Strand.Post([self, shared, handler, ackHandler]
                  { self->SendCmdInternal(shared, handler, ackHandler); });
}

void Carrier::SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler)
{
    SendCmd(klhelper::CCommand(command), std::move(handler), std::move(ackHandler));
}

void Carrier::SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                       Handler ackHandler)
{
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(commands);
    auto self = shared_from_this();
    m_Strand.Post([self, shared, handler, ackHandler]
                  { self->SendCmdsInternal(shared, 0, shared->size(), handler, ackHandler); });
}

void Carrier::SendCmdInternal(const std::shared_ptr<klhelper::CCommand>& command, Handler handler,
                              Handler ackHandler)
{
    SendCmdNow(command, std::move(handler), std::move(ackHandler), false);
}

bool Carrier::SendCmdNow(const std::shared_ptr<klhelper::CCommand>& command, Handler handler,
                         Handler ackHandler, bool pushFront)
{
    // A command only this call holds (the usual case: the session made it
    // for the send) gives its payload to the queue instead of a copy.
    klhelper::CCommand* const owned = command.use_count() == 1 ? command.get() : nullptr;
    if (!SendCmdHelper(*command, std::move(handler), std::move(ackHandler), pushFront, owned))
    {
        return false;
    }
    StartSending(command->GetCommandType() == klhelper::CMD_RECONNECT_TO_SESSION);
    return true;
}

void Carrier::SendCmdsInternal(const std::shared_ptr<std::vector<klhelper::CCommand>>& commands,
                               std::size_t first, std::size_t last, Handler handler,
                               Handler ackHandler)
{
    std::size_t accepted = 0;
    for (std::size_t i = first; i < last && i < commands->size(); ++i)
    {
        if (!SendCmdHelper((*commands)[i], nullptr, nullptr, false))
        {
            break;
        }
        ++accepted;
    }
    if (accepted == 0)
    {
        // Also for an empty range: both handlers run once, so that no caller
        // waits for a batch that never went out.
        const auto code = error::make_error_code(error::final_command_queued);
        if (handler)
        {
            handler(code);
        }
        if (ackHandler)
        {
            ackHandler(code);
        }
        return;
    }
    if (IsSendQueueEmpty())
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::SendCmdsInternal(): SendQueue is empty, "
                                          L"Ending %2%") %
                          GetLogID() % Ending,
                      klhelper::LogLevelWarning);
        // The accepted commands left the queue already (the carrier ended
        // meanwhile and failed them); the batch's handlers still run once.
        const auto code = error::make_error_code(error::remote_session_ending);
        PostCompletion(handler, code);
        PostCompletion(ackHandler, code);
        return;
    }
    SetHandlersOfLastCmd(std::move(handler), std::move(ackHandler));
    StartSending(false);
}

bool Carrier::SendCmdHelper(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            bool pushFront, klhelper::CCommand* owned)
{
    const std::uint16_t type = command.GetCommandType();
    if (Ending)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::SendCmdHelper(): Command %2% was not "
                                          L"sent because RemoteSession is already ending.") %
                          GetLogID() % CommandName(type),
                      klhelper::LogLevelVerbose);
        ++m_DiscardedWhileEnding;
        const auto code = error::make_error_code(error::remote_session_ending);
        PostCompletion(handler, code);
        PostCompletion(ackHandler, code);
        return false;
    }
    if (!FinalCmdQueued)
    {
        if (IsFinalCommandType(type))
        {
            FinalCmdQueued = true;
            FinalCmdType = type;
        }
    }
    else if (!PassesAfterFinalCommand(type))
    {
        klhelper::Log(klhelper::LogFormat(
                          L"Carrier[%1%]::SendCmdHelper(): Command %2% was not sent because final "
                          L"command (%3%) was already sent. Reason: %4%, SupportsEndSession: %5%, "
                          L"EndSessionReceived: %6%, Ending: %7%, LastCmdSent: %8%, "
                          L"FinalCmdWasAcknowledged: %9%, FinalAckWasSent: %10%, "
                          L"ShutdownGracefully: %11%") %
                          GetLogID() % CommandName(type) % CommandName(FinalCmdType) % EndReason %
                          SupportsEndSession() % EndSessionReceived % Ending % m_LastCmdSentFlag %
                          FinalCmdWasAcknowledged % FinalAckWasSent % ShutdownGracefully,
                      klhelper::LogLevelVerbose);
        ++m_DiscardedAfterFinal;
        const auto code = error::make_error_code(error::final_command_queued);
        PostCompletion(handler, code);
        PostCompletion(ackHandler, code);
        return false;
    }
    if (owned)
    {
        return QueueOwnedCmd(*owned, std::move(handler), std::move(ackHandler), pushFront);
    }
    return QueueCmd(command, std::move(handler), std::move(ackHandler), pushFront);
}

void Carrier::StartSending(bool onlyFirst)
{
    if (IsSendQueueEmpty() || Sending || (IsReconnecting() && !onlyFirst) || Ending)
    {
        return;
    }
    Sending = true;
    SendCompleteQueue(onlyFirst);
}

// --- Receiving -----------------------------------------------------------------

void Carrier::ReceiveData(std::shared_ptr<ICmdBuffer> buffer)
{
    klhelper::PostUnwrapped(m_Strand, [self = shared_from_this(), buffer = std::move(buffer)]
                            { self->ReceiveCCommandInternal(buffer); });
}

void Carrier::ReceiveCCommandInternal(const std::shared_ptr<ICmdBuffer>& buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_BytesMutex);
        m_BytesReceived += buffer->Size();
    }
    CountEvent(CAsioStatistics::TransferRateIccmd, buffer->Size());
    // Whole frames are read from the block where it lies; the parser keeps
    // the rest before the block goes, however this call ends.
    struct KeepRest
    {
        CCommandStreamParser& parser;
        ~KeepRest() { parser.Keep(); }
    };
    m_Parser.Lend(buffer->Data(), buffer->Size());
    const KeepRest keepRest{m_Parser};
    const auto notEnough = error::make_error_code(error::not_enough_data);
    for (;;)
    {
        klhelper::CCommand command;
        CCommandHeader header;
        const boost::system::error_code result = m_Parser.Parse(command, header);
        if (result == notEnough)
        {
            return;
        }
        if (result)
        {
            // The dump shows what was left.
            m_Parser.Keep();
            HandleParseError(result);
            return;
        }
        ApplyHeaderFlags(command, header);
        ProcessCommand(command, header);
    }
}

void Carrier::HandleParseError(const boost::system::error_code& error)
{
    klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::ReceiveCCommandInternal(): Error while "
                                      L"parsing: %2%, ClientID %3%, ClientIP %4%, %5%, %6%, %7%") %
                      GetLogID() % ErrorText(error) % GetClientID() %
                      klhelper::IPToString(m_RemoteIP) %
                      klhelper::RouteTypeToString(GetCarrierType()) % SessionTypeText() %
                      m_Parser.DumpState(kParseDumpBytes),
                  klhelper::LogLevelVerbose);
    EndCarrier(true, nullptr);
}

void Carrier::ProcessCommand(klhelper::CCommand& command, const CCommandHeader& header)
{
    const std::uint16_t type = command.GetCommandType();
    if (Ending && type != klhelper::CMD_DISCONNECT && type != klhelper::CMD_ENDSESSION)
    {
        ++m_DiscardedReceived;
        klhelper::Log(
            klhelper::LogFormat(L"Carrier[%1%]::ProcessCommand(): RemoteSession is "
                                L"already ending. ClientID %2%, IP %3%, %4%, CCommand %5% "
                                L"(%6% Bytes)") %
                GetLogID() % GetClientID() % klhelper::IPToString(m_RemoteIP) % SessionTypeText() %
                CommandName(type) % command.GetLength(),
            klhelper::LogLevelVerbose);
        return;
    }
    if (header.MagicCode == klhelper::CCommand::kLongFrameMagic)
    {
        m_RemoteSession->AddFeatureFlags(kFeatureCCmd2);
        bool discard = false;
        if ((header.Flags & kFlagCommandNumber) != 0)
        {
            if (header.CommandNumber == LastCmdReceived + 1)
            {
                LastCmdReceived = header.CommandNumber;
                ScheduleAck();
            }
            else if (m_RemoteSession->HasFeatureFlag(kFeatureStrictCommandNumbers))
            {
                klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::ProcessCommand(): unexpected "
                                                  L"CommandNummber, LastCmdReceived: %2%, "
                                                  L"received %3%, Command %4%") %
                                  GetLogID() % LastCmdReceived % header.CommandNumber %
                                  CommandName(type),
                              klhelper::LogLevelCritical);
                EndCarrier(true, nullptr);
                return;
            }
            else
            {
                discard = true;
                const bool ahead = LastCmdReceived - header.CommandNumber > kSerialHalf;
                klhelper::Log(
                    klhelper::LogFormat(ahead ? L"Carrier[%1%]::ProcessCommand(): missing "
                                                L"command, discard CommandNumber %2%, "
                                                L"LastCmdReceived %3%, Command %4%"
                                              : L"Carrier[%1%]::ProcessCommand(): "
                                                L"duplicate command, discard "
                                                L"CommandNumber %2%, LastCmdReceived "
                                                L"%3%, Command %4%") %
                        GetLogID() % header.CommandNumber % LastCmdReceived % CommandName(type),
                    klhelper::LogLevelWarning);
            }
        }
        if ((header.Flags & kFlagAckNumber) != 0)
        {
            if (type == klhelper::CMD_RECONNECT_TO_SESSION)
            {
                LastAckReceived = header.AckNumber;
            }
            else
            {
                HandleAckNumber(header.AckNumber, header.CommandNumber, type);
            }
        }
        if (discard)
        {
            klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::ProcessCommand(): Discarding Command "
                                              L"%2%, Length %3%") %
                              GetLogID() % CommandName(type) % command.GetLength(),
                          klhelper::LogLevelWarning);
            return;
        }
    }
    m_RemoteSession->ReceiveFromCarrier(command, GetCarrierType());
}

void Carrier::ScheduleAck()
{
    if (AckTimerPending || Ending)
    {
        return;
    }
    AckTimerPending = true;
    std::weak_ptr<Carrier> weak = shared_from_this();
    m_AckTimer.Start(kAckDelay,
                     [weak](const boost::system::error_code& error)
                     {
                         if (const auto self = weak.lock())
                         {
                             self->HandleSendAckTimer(error);
                         }
                     });
}

void Carrier::CancelAckTimer()
{
    AckTimerPending = false;
    m_AckTimer.Cancel();
}

void Carrier::HandleSendAckTimer(const boost::system::error_code& /*error*/) {}

void Carrier::AddBytesSent(std::uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_BytesMutex);
    m_BytesSent += count;
}

void Carrier::AddBytesReceived(std::uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_BytesMutex);
    m_BytesReceived += count;
}

std::uint64_t Carrier::GetBytesReceived() const
{
    std::lock_guard<std::mutex> lock(m_BytesMutex);
    return m_BytesReceived;
}

std::uint64_t Carrier::GetBytesSent() const
{
    std::lock_guard<std::mutex> lock(m_BytesMutex);
    return m_BytesSent;
}

// --- Connections ---------------------------------------------------------------

void Carrier::AddConnection(const std::shared_ptr<IConnection>& connection, std::uint32_t readSize)
{
    m_Connections->AddConnection(connection, readSize);
    SetRemoteIP(connection->GetRemoteIP());
}

void Carrier::RemoveConnection(const std::shared_ptr<IConnection>& connection)
{
    if (!m_Connections->RemoveConnection(connection))
    {
        return;
    }
    auto self = shared_from_this();
    m_Strand.Post([self, connection] { self->LastConnectionRemoved(connection); });
}

void Carrier::DetachAllConnections()
{
    for (const auto& connection : m_Connections->GetConnections())
    {
        m_Connections->RemoveConnection(connection);
        connection->setRemoteSession(nullptr);
    }
}

void Carrier::SetReadSize(std::uint32_t size)
{
    m_Connections->SetReadSize(size);
}

std::size_t Carrier::GetConnectionCount() const
{
    return m_Connections ? m_Connections->GetConnectionCount() : 0;
}

void Carrier::SetRemoteIP(std::uint32_t address)
{
    auto self = shared_from_this();
    m_Strand.Post([self, address] { self->SetRemoteIPInternal(address); });
}

void Carrier::SetRemoteIPInternal(std::uint32_t address)
{
    if (address == m_RemoteIP || Ending)
    {
        return;
    }
    if (m_RemoteSession->GetHandler().AcceptRemoteIP(address, GetCarrierType()))
    {
        m_RemoteIP = address;
    }
}

void Carrier::LastConnectionRemoved(const std::shared_ptr<IConnection>& connection)
{
    if (m_Connections->HasConnections())
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::LastConnectionRemoved: %2% connections "
                                          L"remaining") %
                          GetLogID() % m_Connections->GetConnectionCount(),
                      klhelper::LogLevelCritical);
    }
    // A partner that sent CMD_ENDSESSION ended the session on purpose: a link
    // lost during the rest of that exchange is its end, and a reconnect
    // would only be turned away.
    if (!ShutdownGracefully && !Ending && !EndSessionReceived &&
        (SupportsEndSession() || GetType() == Type_Http))
    {
        if (m_RemoteSession->GetDirection() != SessionDirection::Dir_Outgoing)
        {
            PrepareReconnectWait();
            std::weak_ptr<Carrier> weak = shared_from_this();
            const std::chrono::microseconds wait =
                UseLongReconnectWait() ? std::chrono::microseconds(kLongReconnectWait)
                                       : std::chrono::microseconds(kShortReconnectWait);
            m_Connections->StartTimer(wait,
                                      [weak](const boost::system::error_code& error)
                                      {
                                          if (const auto self = weak.lock())
                                          {
                                              self->LastConnectionRemovedTimerHandler(error);
                                          }
                                      });
            return;
        }
        if (StartReconnect(connection))
        {
            m_RemoteSession->GetHandler().CarrierConnectionLost();
            return;
        }
    }
    EndCarrier(true, connection);
}

void Carrier::LastConnectionRemovedTimerHandler(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    klhelper::Log(L"Carrier[" + std::to_wstring(GetLogID()) +
                      L"]::LastConnectionRemovedTimerHandler(): RemoteSession was terminated "
                      L"forcibly. SessionID: " +
                      std::to_wstring(m_RemoteSession->GetSessionID() & 0xFFFFFFFF) +
                      L" ClientID: " + std::to_wstring(GetClientID()),
                  klhelper::LogLevelInfo);
    m_RemoteSession->GetHandler().RemoteSessionTerminated();
    EndCarrier(true, nullptr);
}

// --- Virtual defaults ----------------------------------------------------------

void Carrier::ResendSendCache()
{
    klhelper::Log(L"Carrier::ResendSendCache: not implemented!", klhelper::LogLevelError);
}

bool Carrier::Activate()
{
    klhelper::Log(L"Activating Router carrier", klhelper::LogLevelInfo);
    return true;
}

void Carrier::ProcessReconnectToSession(const klhelper::CCommand& /*command*/)
{
    klhelper::Log(klhelper::LogFormat(L"Carrier::ProcessReconnectToSession unexpected type=%1%") %
                      GetCarrierType(),
                  klhelper::LogLevelCritical);
}

void Carrier::ProcessReconnectToSessionAnswer(const klhelper::CCommand& /*command*/)
{
    klhelper::Log(klhelper::LogFormat(L"Carrier::ProcessReconnectToSessionAnswer unexpected "
                                      L"type=%1%") %
                      GetCarrierType(),
                  klhelper::LogLevelCritical);
}

bool Carrier::StartReconnect(const std::shared_ptr<IConnection>& /*connection*/)
{
    return false;
}

// --- Bandwidth estimation and active time --------------------------------------

void Carrier::StartBandwidthEstimation(BandwidthEstimatorFactory factory)
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self, factory]
        {
            if (self->m_BandwidthEstimator || !factory)
            {
                return;
            }
            self->m_BandwidthEstimator =
                factory(self, self->GetCapacityTestPacketSize(), self->GetCapacityTestOverhead());
            if (self->m_BandwidthEstimator && !self->m_BandwidthEstimator->IsStarted())
            {
                self->m_BandwidthEstimator->StartTests();
                self->ArmBandwidthEstimatorTimer();
            }
        });
}

void Carrier::StopBandwidthEstimation()
{
    auto self = shared_from_this();
    m_Strand.Post(
        [self]
        {
            if (self->m_BandwidthEstimator)
            {
                self->m_BandwidthEstimator->StopTests();
            }
            self->m_BandwidthEstimatorTimer.Cancel();
        });
}

void Carrier::ProcessBandwidthTestAnswer(const klhelper::CCommand& command)
{
    if (m_BandwidthEstimator && m_BandwidthEstimator->ProcessTestPacket(command))
    {
        ArmBandwidthEstimatorTimer();
    }
}

void Carrier::ArmBandwidthEstimatorTimer()
{
    if (!m_BandwidthEstimator)
    {
        return;
    }
    const std::int32_t wait = m_BandwidthEstimator->GetTimeUntilNextTest();
    if (wait < 0)
    {
        return;
    }
    std::weak_ptr<Carrier> weak = shared_from_this();
    m_BandwidthEstimatorTimer.Start(std::chrono::milliseconds(wait),
                                    [weak](const boost::system::error_code& error)
                                    {
                                        if (const auto self = weak.lock())
                                        {
                                            self->HandleBandwidthEstimatorTimer(error);
                                        }
                                    });
}

void Carrier::HandleBandwidthEstimatorTimer(const boost::system::error_code& error)
{
    if (error || !m_BandwidthEstimator || !m_BandwidthEstimator->IsStarted())
    {
        return;
    }
    while (m_BandwidthEstimator->HasDueTest())
    {
        m_BandwidthEstimator->RunDueTest();
    }
    ArmBandwidthEstimatorTimer();
}

void Carrier::StartActiveTimer(std::uint64_t nowMs)
{
    m_ActiveSince = nowMs;
    m_ActiveTimerRunning = true;
}

std::uint64_t Carrier::StopActiveTimer(std::uint64_t nowMs)
{
    if (!m_ActiveTimerRunning)
    {
        return 0;
    }
    const std::uint64_t seconds = (nowMs - m_ActiveSince) / 1000;
    m_ActiveTime += static_cast<std::int32_t>(seconds);
    m_ActiveTimerRunning = false;
    return seconds;
}

}  // namespace klasiolib

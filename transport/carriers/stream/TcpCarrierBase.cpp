#include "transport/carriers/stream/TcpCarrierBase.h"

#include <limits>

#include <algorithm>
#include <cstring>

#include "core/bytes/CopiedBlockSize.h"
#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/carriers/stream/FramedBatch.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
bool IsNumberedType(std::uint16_t type)
{
    return klhelper::IsSequencedCommand(static_cast<std::int16_t>(type));
}

bool IsRoutingSession(const RemoteSession& session)
{
    return session.GetSessionType() == SessionType::SessionType_RoutingSession;
}
}  // namespace

struct TcpCarrierBase::SendOperation
{
    ~SendOperation()
    {
        if (Handler)
        {
            klhelper::Log(klhelper::LogFormat(L"Carrier::SendOperation::~SendOperation(): Handler "
                                              L"was not called, %1%") %
                              static_cast<const void*>(&Handler),
                          klhelper::LogLevelCritical);
        }
        if (AckHandler)
        {
            klhelper::Log(klhelper::LogFormat(L"Carrier::SendOperation::~SendOperation(): "
                                              L"AckHandler was not called, %1%") %
                              static_cast<const void*>(&Handler),
                          klhelper::LogLevelCritical);
        }
    }

    std::uint32_t PayloadSize() const { return PayloadLength; }

    std::uint16_t Type = 0;
    std::uint32_t CommandNumber = 0;
    // The command's payload as it is, until the transport takes the command;
    // it is rotated for the scrambled types in the copy into the write
    // buffer. Filled whole at once, so never zero-filled first.
    std::unique_ptr<std::uint8_t[]> Payload;
    std::uint32_t PayloadLength = 0;
    // A numbered command's last frame: its payload as it went on the wire
    // lies at FramePayload in Frame. A resend copies it from there.
    std::shared_ptr<FramedBatch> Frame;
    std::size_t FramePayload = 0;
    CompletionHandler Handler;
    CompletionHandler AckHandler;
    std::uint32_t WireSize = 0;
    bool Numbered = false;
    bool Written = false;
    bool Cached = false;
    // Handed to the transport at least once (its payload is let go).
    bool Handed = false;
    std::uint32_t HeaderFlags = 0;
};

TcpCarrierBase::TcpCarrierBase(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand)
    : Carrier(std::move(session), strand)
{
}

TcpCarrierBase::~TcpCarrierBase()
{
    if (SupportsEndSession())
    {
        CountEvent(ShutdownGracefully ? CAsioStatistics::ConnectionGracefullyClosed
                                      : CAsioStatistics::ConnectionNotGracefullyClosed,
                   1);
    }
    // Handlers still held (the carrier never ended) run once with code 1.
    FailAllSendOperations();
}

bool TcpCarrierBase::QueueCmd(const klhelper::CCommand& command, Handler handler,
                              Handler ackHandler, bool pushFront)
{
    return QueueOperation(command, nullptr, std::move(handler), std::move(ackHandler), pushFront);
}

bool TcpCarrierBase::QueueOwnedCmd(klhelper::CCommand& command, Handler handler, Handler ackHandler,
                                   bool pushFront)
{
    return QueueOperation(command, &command, std::move(handler), std::move(ackHandler), pushFront);
}

bool TcpCarrierBase::QueueOperation(const klhelper::CCommand& command, klhelper::CCommand* owned,
                                    Handler handler, Handler ackHandler, bool pushFront)
{
    const std::uint16_t type = command.GetCommandType();
    const bool numbered = SupportsCCmd2() && IsNumberedType(type);
    if (ackHandler && !numbered)
    {
        // No acknowledgement will ever come for it.
        ackHandler(error::make_error_code(error::ack_handler_not_supported));
        ackHandler = nullptr;
    }
    auto operation = std::make_shared<SendOperation>();
    operation->Type = type;
    operation->CommandNumber = numbered ? ++LastCmdSent : 0;
    operation->Handler = std::move(handler);
    if (numbered)
    {
        operation->AckHandler = std::move(ackHandler);
    }
    operation->Numbered = numbered;
    operation->HeaderFlags = command.ToHeaderFlags();
    if (owned && command.GetLength() != 0)
    {
        // Nobody else holds the command: its own buffer is what goes out.
        const std::uint32_t length = command.GetLength();
        operation->Payload = owned->TakePayload();
        operation->PayloadLength = operation->Payload ? length : 0;
    }
    else if (command.GetLength() != 0)
    {
        // The holder keeps its own: the queue takes a copy.
        if (command.GetLength() <= klhelper::CCommand::kMaxPayloadLength)
        {
            operation->Payload.reset(
                new std::uint8_t[klhelper::SizeForCopiedBlock(command.GetLength())]);
            std::memcpy(operation->Payload.get(), command.GetData(), command.GetLength());
            operation->PayloadLength = command.GetLength();
        }
    }
    m_SendQueueBytes += operation->PayloadSize();
    if (pushFront)
    {
        SendQueue.push_front(operation);
    }
    else
    {
        SendQueue.push_back(operation);
        PendingSendOperations.push_back(operation);
    }
    if (m_SendQueueBytes > kMaxQueueBytes)
    {
        const bool routing = IsRoutingSession(*m_RemoteSession);
        const int level = routing ? klhelper::LogLevelError : klhelper::LogLevelVerbose;
        // Built only when it is written: a busy carrier passes the limit
        // with every command.
        if (klhelper::GetLogLevel() <= level)
        {
            klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::SendCmdHelper(): SendQueue reached "
                                              L"size limit, SendQueue: %2% (%3% Bytes), Sending "
                                              L"%4%, ClientID %5%, %6%") %
                              GetLogID() % SendQueue.size() % m_SendQueueBytes % Sending %
                              GetClientID() % SessionTypeText(),
                          level);
        }
        if (routing)
        {
            EndCarrier(true, nullptr);
        }
    }
    return true;
}

void TcpCarrierBase::SetHandlersOfLastCmd(Handler handler, Handler ackHandler)
{
    if (SendQueue.empty())
    {
        return;
    }
    const OperationPtr& last = SendQueue.back();
    last->Handler = std::move(handler);
    if (ackHandler && !last->Numbered)
    {
        ackHandler(error::make_error_code(error::ack_handler_not_supported));
        return;
    }
    last->AckHandler = std::move(ackHandler);
}

void TcpCarrierBase::SendCompleteQueue(bool onlyFirst)
{
    const bool incomingHttp =
        GetType() == Type_Http && m_RemoteSession->GetDirection() == SessionDirection::Dir_Incoming;
    if (!m_Connections->HasConnections() && !incomingHttp)
    {
        Sending = false;
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::SendCompleteQueue(): No Connections, "
                                          L"%2%, %3%, Ending %4%, SendQueue %5%, CurrentSendQueue "
                                          L"%6%, SendCache %7%") %
                          GetLogID() % TypeToString(GetType()) %
                          DirectionToString(m_RemoteSession->GetDirection()) % Ending %
                          SendQueue.size() % CurrentSendQueue.size() % SendCache.size(),
                      klhelper::LogLevelWarning);
        return;
    }
    const bool ccmd2 = SupportsCCmd2();
    const std::size_t count = onlyFirst ? 1 : SendQueue.size();
    const std::size_t bytes =
        onlyFirst ? SendQueue.front()->PayloadSize() : static_cast<std::size_t>(m_SendQueueBytes);
    const std::size_t headerSize =
        ccmd2 ? klhelper::CCommand::kLongHeaderSize : klhelper::CCommand::kShortHeaderSize;
    const std::shared_ptr<FramedBatch> buffer = TakeWireBuffer(bytes + count * headerSize);
    for (std::size_t i = 0; i < count; ++i)
    {
        WriteOperationToWire(buffer, *SendQueue[i], ccmd2);
    }
    const OperationPtr first = SendQueue.front();
    std::weak_ptr<Carrier> weak = shared_from_this();
    const auto session = m_RemoteSession;
    Handler completion = [weak, first, count, session](const boost::system::error_code& error)
    {
        const auto self = std::static_pointer_cast<TcpCarrierBase>(weak.lock());
        if (!self)
        {
            return;
        }
        klhelper::PostUnwrapped(
            self->m_Strand,
            [weak, first, count, error]
            {
                if (const auto carrier = std::static_pointer_cast<TcpCarrierBase>(weak.lock()))
                {
                    carrier->HandleWrite(error, first, count);
                }
            });
    };
    if (!SendBuffer(buffer, onlyFirst, {std::move(completion)}))
    {
        Sending = false;
    }
}

std::shared_ptr<FramedBatch> TcpCarrierBase::TakeWireBuffer(std::size_t capacity)
{
    if (m_WireBuffer && m_WireBuffer.use_count() == 1 && m_WireBuffer->Capacity() >= capacity)
    {
        m_WireBuffer->Clear();
        return m_WireBuffer;
    }
    m_WireBuffer = std::make_shared<FramedBatch>(capacity, m_SendCacheBytes);
    return m_WireBuffer;
}

void TcpCarrierBase::WriteOperationToWire(const std::shared_ptr<FramedBatch>& batch,
                                          SendOperation& operation, bool ccmd2)
{
    FramedBatch& buffer = *batch;
    const std::size_t before = buffer.Size();
    if (ccmd2)
    {
        // Every long header carries the acknowledgement of what came in.
        LastAckSent = LastCmdReceived;
        CancelAckTimer();
        const std::uint32_t flags =
            (operation.Numbered ? kFlagCommandNumber : 0) | operation.HeaderFlags | kFlagAckNumber;
        klhelper::CCommand::WriteLongHeader(buffer.GetStreamBuf(), operation.Type,
                                            operation.PayloadSize(), operation.CommandNumber,
                                            LastAckSent, flags);
    }
    else
    {
        klhelper::CCommand::WriteShortHeader(buffer.GetStreamBuf(),
                                             static_cast<std::uint8_t>(operation.Type),
                                             static_cast<std::uint16_t>(operation.PayloadSize()));
    }
    const std::size_t payloadPosition = buffer.End();
    if (operation.PayloadLength != 0)
    {
        std::uint8_t* const destination = buffer.Prepare(operation.PayloadLength);
        if (operation.Payload)
        {
            klhelper::CCommand::CopyToWire(operation.Type, destination, operation.Payload.get(),
                                           operation.PayloadLength);
        }
        else
        {
            // Sent before: the frame holds the payload in its wire form.
            std::memcpy(destination, operation.Frame->At(operation.FramePayload),
                        operation.PayloadLength);
        }
        buffer.Commit(operation.PayloadLength);
    }
    operation.WireSize = static_cast<std::uint32_t>(buffer.Size() - before);
    if (operation.Numbered)
    {
        operation.Frame = batch;
        operation.FramePayload = payloadPosition;
    }
}

void TcpCarrierBase::ReportBytesToSend(std::size_t count)
{
    m_CongestionControl.BytesToSend(static_cast<std::uint32_t>(count));
}

void TcpCarrierBase::MoveSendQueueToCurrentSendQueue(bool onlyFirst)
{
    if (onlyFirst)
    {
        if (!SendQueue.empty())
        {
            OperationPtr operation = SendQueue.front();
            SendQueue.pop_front();
            HandOver(*operation);
            CopyIntoSendCacheHelper(operation);
            m_SendQueueBytes -= operation->PayloadSize();
            m_CurrentSendQueueBytes += operation->PayloadSize();
            CurrentSendQueue.push_back(std::move(operation));
        }
    }
    else
    {
        for (const OperationPtr& operation : SendQueue)
        {
            HandOver(*operation);
            CopyIntoSendCacheHelper(operation);
        }
        if (CurrentSendQueue.empty())
        {
            CurrentSendQueue.swap(SendQueue);
        }
        else
        {
            CurrentSendQueue.insert(CurrentSendQueue.end(), SendQueue.begin(), SendQueue.end());
            SendQueue.clear();
        }
        m_CurrentSendQueueBytes += m_SendQueueBytes;
        m_SendQueueBytes = 0;
    }
    if (m_SendCacheBytes > kMaxQueueBytes)
    {
        const bool routing = IsRoutingSession(*m_RemoteSession);
        const int level = routing ? klhelper::LogLevelError : klhelper::LogLevelVerbose;
        // Built only when it is written: a carrier whose partner acknowledges
        // late passes the limit with every write.
        if (klhelper::GetLogLevel() <= level)
        {
            klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::MoveSendQueueToCurrentSendQueue(): "
                                              L"SendCache reached size limit, SendCache: %2% (%3% "
                                              L"Bytes) ClientID %4%, %5%") %
                              GetLogID() % SendCache.size() % m_SendCacheBytes % GetClientID() %
                              SessionTypeText(),
                          level);
        }
        if (routing)
        {
            EndCarrier(true, nullptr);
        }
    }
}

void TcpCarrierBase::CopyIntoSendCacheHelper(const OperationPtr& operation)
{
    if (!operation->Numbered)
    {
        return;
    }
    if (SendCache.empty() || operation->CommandNumber == SendCache.back()->CommandNumber + 1)
    {
        operation->Cached = true;
        SendCache.push_back(operation);
        m_SendCacheBytes += operation->PayloadSize();
        return;
    }
    const std::uint32_t firstNumber = SendCache.front()->CommandNumber;
    const std::uint32_t lastNumber = SendCache.back()->CommandNumber;
    const bool outside = IsSerialAfter(firstNumber, operation->CommandNumber) ||
                         IsSerialAfter(operation->CommandNumber, lastNumber + 1);
    klhelper::Log(klhelper::LogFormat(outside ? L"Carrier[%1%]::CopyIntoSendCacheHelper(): Tried "
                                                L"to insert invalid CmdNumber %2%, SendCache %3% "
                                                L"(%4% Bytes) [%5%, %6%]"
                                              : L"Carrier[%1%]::CopyIntoSendCacheHelper(): Tried "
                                                L"to insert duplicate CmdNumber %2%, SendCache %3% "
                                                L"(%4% Bytes) [%5%, %6%]") %
                      GetLogID() % operation->CommandNumber % SendCache.size() % m_SendCacheBytes %
                      firstNumber % lastNumber,
                  outside ? klhelper::LogLevelError : klhelper::LogLevelVerbose);
}

void TcpCarrierBase::HandOver(SendOperation& operation)
{
    // Only a numbered command can be written again, from its frame.
    operation.Handed = true;
    operation.Payload.reset();
    if (!operation.Numbered)
    {
        operation.Frame.reset();
    }
}

void TcpCarrierBase::OnSendCacheEmpty()
{
    if (m_WireBuffer && m_WireBuffer->InRegion())
    {
        // An idle carrier keeps no region for its last write.
        m_WireBuffer.reset();
    }
}

void TcpCarrierBase::HandleWrite(const boost::system::error_code& error,
                                 const OperationPtr& operation, std::size_t count)
{
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::HandleWrite(): Error %2% (%3%), count "
                                          L"%4%") %
                          GetLogID() % error.value() % klhelper::Utf8ToWString(error.message()) %
                          count,
                      klhelper::LogLevelInfo);
        FailCurrentSendQueue(error);
        return;
    }
    if (CurrentSendQueue.empty())
    {
        if (!Ending)
        {
            klhelper::Log(
                klhelper::LogFormat(L"Carrier[%1%]::HandleWrite(): CurrentSendQueue "
                                    L"empty but RemoteSession is not ending, Sending %2%") %
                    GetLogID() % Sending,
                klhelper::LogLevelError);
        }
        Sending = false;
        return;
    }
    if (!MarkWritten(operation, count))
    {
        Sending = false;
        return;
    }
    while (!CurrentSendQueue.empty() && CurrentSendQueue.front()->Written)
    {
        OperationPtr done = CurrentSendQueue.front();
        CurrentSendQueue.pop_front();
        m_CurrentSendQueueBytes -= done->PayloadSize();
        PostCompletion(done->Handler, boost::system::error_code());
    }
    PruneSendOperations();
    Sending = false;
    SendPendingReconnectToSession();
    StartSending(false);
}

void TcpCarrierBase::FailCurrentSendQueue(const boost::system::error_code& error)
{
    std::deque<OperationPtr> failed;
    failed.swap(CurrentSendQueue);
    m_CurrentSendQueueBytes = 0;
    for (const OperationPtr& entry : failed)
    {
        if (!entry->Numbered)
        {
            PostCompletion(entry->Handler, error);
            PostCompletion(entry->AckHandler, error);
        }
    }
    Sending = false;
    PruneSendOperations();
    OnWriteError();
}

bool TcpCarrierBase::MarkWritten(const OperationPtr& operation, std::size_t count)
{
    const auto found = std::find(CurrentSendQueue.begin(), CurrentSendQueue.end(), operation);
    if (found == CurrentSendQueue.end())
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::HandleWrite(): SendOperation not found, "
                                          L"Ending %2%") %
                          GetLogID() % Ending,
                      klhelper::LogLevelCritical);
        return true;
    }
    std::uint64_t sum = 0;
    auto it = found;
    for (std::size_t i = 0; i < count; ++i, ++it)
    {
        if (it == CurrentSendQueue.end())
        {
            klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::HandleWrite(): End of "
                                              L"CurrentSendQueue reached") %
                              GetLogID(),
                          klhelper::LogLevelCritical);
            return false;
        }
        sum += (*it)->WireSize;
        (*it)->Written = true;
    }
    m_CongestionControl.BytesWereSent(static_cast<std::uint32_t>(sum));
    AddBytesSent(sum);
    CountEvent(CAsioStatistics::TransferRateOccmd, sum);
    return true;
}

void TcpCarrierBase::HandleAckNumber(std::uint32_t ackNumber, std::uint32_t commandNumber,
                                     std::uint16_t type)
{
    if (static_cast<std::int32_t>(LastCmdSent - ackNumber) < 0)
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::HandleAckNumber(): Client %2% sent "
                                          L"invalid AckNumber %3%, CmdNumber: %4%, LastAckRecv: "
                                          L"%5%, LastCmdSent: %6%, CCmd %7%") %
                          GetLogID() % GetClientID() % ackNumber % commandNumber % LastAckReceived %
                          LastCmdSent % klhelper::CommandToString(static_cast<std::int16_t>(type)),
                      klhelper::LogLevelWarning);
        return;
    }
    if (ackNumber == LastAckReceived)
    {
        return;
    }
    if (!IsSerialAfter(ackNumber, LastAckReceived))
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::HandleAckNumber(): unexpected AckNumber "
                                          L"%2%, LastAckReceived %3%, ClientID %4%, %5%") %
                          GetLogID() % ackNumber % LastAckReceived % GetClientID() %
                          SessionTypeText(),
                      klhelper::LogLevelVerbose);
        return;
    }
    LastAckReceived = ackNumber;
    while (!SendCache.empty() && !IsSerialAfter(SendCache.front()->CommandNumber, ackNumber))
    {
        OperationPtr done = SendCache.front();
        SendCache.pop_front();
        done->Cached = false;
        done->Frame.reset();
        m_SendCacheBytes -= done->PayloadSize();
        PostCompletion(done->Handler, boost::system::error_code());
        PostCompletion(done->AckHandler, boost::system::error_code());
    }
    if (SendCache.empty())
    {
        OnSendCacheEmpty();
    }
    PruneSendOperations();
}

void TcpCarrierBase::HandleSendAckTimer(const boost::system::error_code& error)
{
    if (error || !AckTimerPending)
    {
        return;
    }
    AckTimerPending = false;
    if (SendQueue.empty() && LastCmdReceived != LastAckSent)
    {
        SendCmdNow(std::make_shared<klhelper::CCommand>(klhelper::CMD_ACK), nullptr, nullptr,
                   false);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::HandleSendAckTimer(): Tried to send "
                                      L"unnecessary ack, LastCmdReived: %2%, LastAckSent: %3%, "
                                      L"SendQueueSize %4%") %
                      GetLogID() % LastCmdReceived % LastAckSent % SendQueue.size(),
                  klhelper::LogLevelWarning);
}

void TcpCarrierBase::ResendSendCache()
{
    klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::ResendSendCache(): SendCacheSize %2% (%3% "
                                      L"Bytes) [%4%,%5%]") %
                      GetLogID() % SendCache.size() % m_SendCacheBytes %
                      (SendCache.empty() ? 0 : SendCache.front()->CommandNumber) %
                      (SendCache.empty() ? 0 : SendCache.back()->CommandNumber),
                  klhelper::LogLevelInfo);
    for (auto it = SendCache.rbegin(); it != SendCache.rend(); ++it)
    {
        (*it)->Written = false;
        SendQueue.push_front(*it);
    }
    m_SendQueueBytes += m_SendCacheBytes;
}

void TcpCarrierBase::ApplyHeaderFlags(klhelper::CCommand& command, const CCommandHeader& header)
{
    if (header.MagicCode == klhelper::CCommand::kLongFrameMagic)
    {
        command.SetPieceFlagsFromHeader(header.Flags);
    }
}

std::shared_ptr<CarrierDeactivationState> TcpCarrierBase::CreateCarrierDeactivationState()
{
    return std::make_shared<TcpCarrierDeactivationState>(
        GetCarrierType(), std::static_pointer_cast<TcpCarrierBase>(shared_from_this()));
}

void TcpCarrierBase::FailQueue(std::deque<OperationPtr>& queue, std::uint64_t& bytes,
                               const boost::system::error_code& error)
{
    std::deque<OperationPtr> failed;
    failed.swap(queue);
    bytes = 0;
    for (const OperationPtr& operation : failed)
    {
        operation->Cached = false;
        PostCompletion(operation->Handler, error);
        PostCompletion(operation->AckHandler, error);
    }
}

void TcpCarrierBase::FailAllSendOperations()
{
    const auto code = error::make_error_code(error::remote_session_ending);
    std::deque<std::weak_ptr<SendOperation>> pending;
    pending.swap(PendingSendOperations);
    for (const auto& weak : pending)
    {
        if (const auto operation = weak.lock())
        {
            PostCompletion(operation->Handler, code);
            PostCompletion(operation->AckHandler, code);
        }
    }
    FailQueue(SendCache, m_SendCacheBytes, code);
    FailQueue(CurrentSendQueue, m_CurrentSendQueueBytes, code);
    FailQueue(SendQueue, m_SendQueueBytes, code);
    OnSendCacheEmpty();
}

void TcpCarrierBase::FailWrittenSendOperations()
{
    // The ones still in SendQueue wait for TakeUnsentCommands; the
    // destructor fails what nobody took.
    const auto code = error::make_error_code(error::remote_session_ending);
    FailQueue(SendCache, m_SendCacheBytes, code);
    FailQueue(CurrentSendQueue, m_CurrentSendQueueBytes, code);
    OnSendCacheEmpty();
}

void TcpCarrierBase::WriteSwitchedMarker(std::uint32_t successor)
{
    const klhelper::CCommand marker = MakeCarrierSwitchCommand(successor, CarrierSwitchSwitched);
    const bool ccmd2 = SupportsCCmd2();
    auto buffer =
        std::make_shared<CmdBufferImpl>(marker.GetLength() + klhelper::CCommand::kLongHeaderSize);
    if (ccmd2)
    {
        // Numbered right behind the last command the partner can have read;
        // the numbers of the unsent ones, which move to the successor, are
        // never seen on this stream.
        const std::uint32_t lastWritten =
            SendCache.empty() ? LastAckReceived : SendCache.back()->CommandNumber;
        const std::uint32_t flags = kFlagCommandNumber | kFlagAckNumber | marker.ToHeaderFlags();
        LastAckSent = LastCmdReceived;
        klhelper::CCommand::WriteLongHeader(buffer->GetStreamBuf(), marker.GetCommandType(),
                                            marker.GetLength(), lastWritten + 1, LastAckSent,
                                            flags);
    }
    else
    {
        klhelper::CCommand::WriteShortHeader(buffer->GetStreamBuf(),
                                             static_cast<std::uint8_t>(marker.GetCommandType()),
                                             static_cast<std::uint16_t>(marker.GetLength()));
    }
    if (!marker.CopyWirePayload(buffer->Prepare(marker.GetLength())))
    {
        return;
    }
    buffer->Commit(marker.GetLength());
    if (!WriteOutOfQueue(buffer))
    {
        klhelper::Log(klhelper::LogFormat(L"Carrier[%1%]::WriteSwitchedMarker(): %2% cannot tell "
                                          L"the partner on its stream") %
                          GetLogID() % TypeToString(GetType()),
                      klhelper::LogLevelInfo);
    }
}

void TcpCarrierBase::PruneSendOperations()
{
    while (!PendingSendOperations.empty() && PendingSendOperations.front().expired())
    {
        PendingSendOperations.pop_front();
    }
}

void TcpCarrierBase::TakeUnsentCommands(std::vector<klhelper::CCommand>& commands,
                                        std::vector<Handler>& ackHandlers,
                                        std::vector<Handler>& handlers)
{
    // The last number the partner can have read on this stream: what is
    // written or being written, and what a resend put back.
    std::uint32_t lastOnStream = LastAckReceived;
    const auto seen = [&lastOnStream](const OperationPtr& operation)
    {
        if (operation->Numbered && IsSerialAfter(operation->CommandNumber, lastOnStream))
        {
            lastOnStream = operation->CommandNumber;
        }
    };
    std::for_each(SendCache.begin(), SendCache.end(), seen);
    std::for_each(CurrentSendQueue.begin(), CurrentSendQueue.end(), seen);
    std::deque<OperationPtr> staying;
    while (!SendQueue.empty())
    {
        OperationPtr operation = SendQueue.front();
        SendQueue.pop_front();
        if (operation->Type == klhelper::CMD_CARRIER_SWITCH)
        {
            staying.push_back(std::move(operation));
            continue;
        }
        m_SendQueueBytes -= operation->PayloadSize();
        if (operation->Cached || operation->Handed)
        {
            // Already written once (put back by a resend): it completes here,
            // or did when the partner acknowledged it.
            seen(operation);
            continue;
        }
        klhelper::CCommand command(operation->Type);
        if (operation->PayloadLength != 0)
        {
            command.AllocateData(operation->PayloadLength);
            std::memcpy(command.GetData(), operation->Payload.get(), operation->PayloadLength);
        }
        command.SetPieceFlagsFromHeader(operation->HeaderFlags);
        commands.push_back(std::move(command));
        if (operation->AckHandler)
        {
            ackHandlers.push_back(std::move(operation->AckHandler));
            operation->AckHandler = nullptr;
        }
        if (operation->Handler)
        {
            handlers.push_back(std::move(operation->Handler));
            operation->Handler = nullptr;
        }
    }
    // The commands that moved never reach this stream: what stays, and what
    // is sent here later, is numbered right behind what the partner read,
    // which takes every number in its order and drops any other.
    for (const OperationPtr& operation : staying)
    {
        if (operation->Numbered)
        {
            operation->CommandNumber = ++lastOnStream;
        }
    }
    LastCmdSent = lastOnStream;
    SendQueue.swap(staying);
}

CarrierQueueStatistics TcpCarrierBase::GetQueueStatistics() const
{
    // The statistics count in 32 bits; larger queues show as the most.
    const auto saturated = [](std::uint64_t bytes)
    {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
    };
    CarrierQueueStatistics statistics;
    statistics.lastCmdSent = LastCmdSent;
    statistics.lastCmdReceived = LastCmdReceived;
    statistics.lastAckSent = LastAckSent;
    statistics.lastAckReceived = LastAckReceived;
    statistics.sendQueueCount = static_cast<std::uint32_t>(SendQueue.size());
    statistics.sendQueueBytes = saturated(m_SendQueueBytes);
    statistics.currentSendQueueCount = static_cast<std::uint32_t>(CurrentSendQueue.size());
    statistics.currentSendQueueBytes = saturated(m_CurrentSendQueueBytes);
    statistics.sendCacheCount = static_cast<std::uint32_t>(SendCache.size());
    statistics.sendCacheBytes = saturated(m_SendCacheBytes);
    statistics.transportState = GetTransportState();
    return statistics;
}

}  // namespace klasiolib

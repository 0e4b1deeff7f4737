// Data-stream packets: cutting an own stream's queued commands into
// CMD_DATA_STREAM packets, and taking received packets apart again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandStreamReader.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/streams/CPacketCache.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{
namespace
{
constexpr std::uint16_t kCommandResetFlags = 0x01 | 0x04;
constexpr std::uint16_t kCommandMarkedEnd = 0x02;
constexpr std::uint16_t kCommandMarkedStart = 0x04;
constexpr std::uint32_t kPlainStream = 1;
// A received stream packet's header; false (logged) when the packet is too
// short for it or holds nothing beyond it.
bool ReadIncomingStreamHeader(int session, const klhelper::CCommand& packet,
                              DataStreamHeader& header)
{
    const std::uint32_t length = packet.GetLength();
    if (length < 2 || packet.GetData() == nullptr)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                          L"cmd.ulLength=%2%") %
                          session % length,
                      klhelper::LogLevelError);
        return false;
    }
    const std::uint16_t headerLength = klhelper::ReadLE16(packet.GetData());
    if (headerLength < DataStreamHeader::tDataStreamHeaderSizeV1)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                          L"headerlen=%2% smaller than tDataStreamHeaderSizeV1") %
                          session % headerLength,
                      klhelper::LogLevelError);
        return false;
    }
    if (length <= headerLength)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                          L"cmd.ulLength=%2%, but headerlen=%3%") %
                          session % length % headerLength,
                      klhelper::LogLevelError);
        return false;
    }
    header.Read(packet.GetData(), length);
    return true;
}
}  // namespace

void CStreamManager::FillStreamBuffer(OwnStream& stream, std::uint32_t room,
                                      std::uint16_t& headerFlags, std::uint8_t& sendClass)
{
    klhelper::CStreamData& buffer = *stream.buffer;
    for (OutgoingCommand& command : stream.queue)
    {
        if (buffer.GetSize() >= room)
        {
            return;
        }
        if (command.endOffset != OutgoingCommand::kNotInBuffer)
        {
            continue;  // wholly in the buffer already
        }
        const bool startsEmpty = stream.flag103 != 0 || (command.flags & kCommandResetFlags) != 0;
        if (command.copied == 0)
        {
            if (startsEmpty && !buffer.IsEmpty())
            {
                return;
            }
            sendClass |= 0x01;
            if (startsEmpty)
            {
                headerFlags |= DataStreamHeader::kFlagResetPoint;
                if (command.compression != 0 && command.compression != stream.compression &&
                    stream.compression != kPlainStream)
                {
                    stream.compression = command.compression;
                }
                if (stream.compression != kPlainStream)
                {
                    // A receiver starting here needs a fresh zlib stream.
                    buffer.SetCompressionType(stream.compression);
                    buffer.ResetCompression();
                }
            }
            if ((command.flags & kCommandMarkedStart) != 0)
            {
                headerFlags |= DataStreamHeader::kFlagStartsMarked;
            }
        }
        while (command.copied < command.bytes.Length() && buffer.GetSize() < room)
        {
            const std::uint32_t piece =
                std::min(kCopyPiece, command.bytes.Length() - command.copied);
            buffer.AddData(command.bytes.Data() + command.copied, piece, true);
            command.copied += piece;
        }
        if (command.copied < command.bytes.Length())
        {
            return;
        }
        command.endOffset = buffer.GetSize();
    }
}

bool CStreamManager::BuildDataStreamPacket(OwnStream& stream, std::uint32_t budget,
                                           klhelper::CCommand& packet,
                                           std::vector<SendAcknowledgeTask>& acknowledgements,
                                           std::uint8_t& sendClass)
{
    sendClass = stream.flag103 != 0 ? 0x04 : 0x00;
    if (budget <= DataStreamHeader::tDataStreamHeaderSizeV1)
    {
        // No payload room (a carrier maximum of 24 bytes or less).
        return false;
    }
    const std::uint32_t room = budget - DataStreamHeader::tDataStreamHeaderSizeV1;
    DataStreamHeader header;
    FillStreamBuffer(stream, room, header.flags, sendClass);
    if (stream.buffer->IsEmpty())
    {
        return false;
    }
    const std::uint32_t length = std::min(stream.buffer->GetSize(), room);
    if (stream.packetCounter == 0)
    {
        header.flags |= DataStreamHeader::kFlagResetPoint;
    }
    header.streamID = stream.streamID;
    header.packetID = ++stream.packetCounter;
    packet = klhelper::CCommand(klhelper::CMD_DATA_STREAM);
    packet.AllocateData(DataStreamHeader::tDataStreamHeaderSizeV1 + length);
    std::uint8_t* const payload = packet.GetData() + DataStreamHeader::tDataStreamHeaderSizeV1;
    stream.buffer->Read(payload, length);
    m_cipher.Transform(payload, length, header.packetID, header.streamID);

    AccountStreamSend(stream, length);
    ReleaseSentCommands(stream, length, header.flags, acknowledgements);
    header.Write(packet.GetData());
    if (stream.queue.empty() || stream.queue.front().copied == 0)
    {
        sendClass |= 0x02;
    }
    return true;
}

void CStreamManager::AccountStreamSend(OwnStream& stream, std::uint32_t length)
{
    if (RateLimitsApply())
    {
        m_rateLimits.ClearWait(stream.streamType);
        m_rateLimits.AccountSend(stream.streamType, length, NowTick());
    }
    else
    {
        m_rateLimits.ClearWait(stream.streamType);
    }
    stream.lastSendMicros = NowMicros();
}

void CStreamManager::ReleaseSentCommands(OwnStream& stream, std::uint32_t length,
                                         std::uint16_t& headerFlags,
                                         std::vector<SendAcknowledgeTask>& acknowledgements)
{
    while (!stream.queue.empty())
    {
        OutgoingCommand& front = stream.queue.front();
        if (front.endOffset == OutgoingCommand::kNotInBuffer)
        {
            break;
        }
        if (front.endOffset > length)
        {
            break;
        }
        if (front.acknowledgement)
        {
            acknowledgements.push_back(SendAcknowledgeTask{
                front.acknowledgement, front.ackProcessMask, front.ackOSSession});
        }
        if ((front.flags & kCommandMarkedEnd) != 0)
        {
            headerFlags |= DataStreamHeader::kFlagCompletesMarked;
            stream.completedMarked = true;
        }
        stream.queue.pop_front();
    }
    // What stays in the buffer moves to its front.
    for (OutgoingCommand& command : stream.queue)
    {
        if (command.endOffset == OutgoingCommand::kNotInBuffer)
        {
            break;
        }
        command.endOffset -= length;
    }
}

void CStreamManager::ReceivedDataStream(const klhelper::CCommand& packet)
{
    PostIncomingPacket(packet, false);
}

void CStreamManager::IncomingStreamCommand(const klhelper::CCommand& packet, bool fromCache)
{
    const int session = GetSession().logNumber;
    DataStreamHeader header;
    if (!ReadIncomingStreamHeader(session, packet, header))
    {
        return;
    }

    const std::shared_ptr<RemoteStream> stream = FindRemoteStream(header.streamID);
    if (!stream)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                          L"anticipating streamID=%2%!") %
                          session % header.streamID,
                      klhelper::LogLevelWarning);
        Anticipate(packet, header.streamID);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(stream->mutex);
        if (!stream->subscribed)
        {
            klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                              L"storing packet for unsubscribed stream %2% "
                                              L"(packetID = %3%, lastPacket = %4%)") %
                              session % header.streamID % header.packetID % stream->lastPacketID,
                          klhelper::LogLevelWarning);
            stream->cache->Add(packet);
            return;
        }
        if (header.IsResetPoint())
        {
            stream->parser->Reset();
            stream->cache->DropUpTo(header.packetID);
        }
        else
        {
            const std::uint64_t expected = static_cast<std::uint64_t>(stream->lastPacketID) + 1;
            if (header.packetID > expected)
            {
                stream->cache->Add(packet);
                lock.unlock();
                ProcessCachedPackets(stream);
                return;
            }
            if (header.packetID < expected)
            {
                klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::"
                                                  L"IncomingStreamCommand(): dropped "
                                                  L"packetID=%2% from stream %3%") %
                                  session % header.packetID % header.streamID,
                              klhelper::LogLevelInfo);
                return;
            }
        }
        TakePacket(*stream, packet, header);
    }
    if (!fromCache)
    {
        ProcessCachedPackets(stream);
    }
    DeliverParsed(stream);
}

void CStreamManager::TakePacket(RemoteStream& stream, const klhelper::CCommand& packet,
                                const DataStreamHeader& header)
{
    stream.parser->AddStreamFlags(header.flags);
    stream.lastPacketID = header.packetID;
    const std::uint32_t payloadLength = packet.GetLength() - header.headerLength;
    std::vector<std::uint8_t> payload(packet.GetData() + header.headerLength,
                                      packet.GetData() + packet.GetLength());
    m_cipher.Transform(payload.data(), payloadLength, header.packetID, header.streamID);
    // A payload that does not inflate is logged by the buffer; the commands
    // before it stay deliverable.
    stream.parser->Append(payload.data(), payloadLength);
}

void CStreamManager::ProcessCachedPackets(const std::shared_ptr<RemoteStream>& stream)
{
    std::vector<klhelper::CCommand> next;
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        std::uint64_t expected = static_cast<std::uint64_t>(stream->lastPacketID) + 1;
        // Packets below the sequence are late duplicates: they would block it.
        stream->cache->DropUpTo(stream->lastPacketID);
        // LowestID of an empty cache is all bits set, which a last packet ID
        // of all bits but one would take for the next packet.
        while (stream->cache->GetCount() != 0 && stream->cache->LowestID() == expected)
        {
            next.push_back(stream->cache->CopyLowest());
            stream->cache->RemoveLowest();
            ++expected;
        }
    }
    for (const klhelper::CCommand& packet : next)
    {
        IncomingStreamCommand(packet, true);
    }
}

void CStreamManager::DeliverParsed(const std::shared_ptr<RemoteStream>& stream)
{
    for (;;)
    {
        if (FindRemoteStream(stream->streamID) != stream)
        {
            return;  // closed meanwhile
        }
        std::shared_ptr<klhelper::BCommand> command;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            command = stream->parser->TryReadCommand();
        }
        if (!command)
        {
            return;
        }
        command->SetParticipantIdentifier(stream->source);
        command->AddParamUInt(klhelper::BCommand::kParamStreamType, stream->streamID);
        DeliverCommand(*command);
    }
}

std::shared_ptr<CPacketCache> CStreamManager::NewCache(std::uint32_t streamID) const
{
    return std::make_shared<CPacketCache>(streamID, m_cachedBytes, [this] { return NowTick(); });
}

void CStreamManager::Anticipate(const klhelper::CCommand& packet, std::uint32_t streamID)
{
    const std::uint32_t now = NowTick();
    std::lock_guard<std::mutex> lock(m_anticipatedMutex);
    for (auto entry = m_anticipated.begin(); entry != m_anticipated.end();)
    {
        if (now - entry->second.since >= kAnticipatedExpiryMs)
        {
            klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                              L"stream %2% was not registered within %3% ms, "
                                              L"%4% stored packets dropped") %
                              GetSession().logNumber % entry->first % kAnticipatedExpiryMs %
                              entry->second.cache->GetCount(),
                          klhelper::LogLevelWarning);
            entry = m_anticipated.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
    auto found = m_anticipated.find(streamID);
    if (found == m_anticipated.end())
    {
        if (m_anticipated.size() >= kMaxAnticipatedStreams)
        {
            klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::IncomingStreamCommand(): "
                                              L"already %2% unregistered streams, packet of "
                                              L"stream %3% dropped") %
                              GetSession().logNumber % m_anticipated.size() % streamID,
                          klhelper::LogLevelWarning);
            return;
        }
        found = m_anticipated.emplace(streamID, Anticipated{NewCache(streamID), now}).first;
    }
    found->second.cache->Add(packet);
}

std::shared_ptr<CPacketCache> CStreamManager::TakeAnticipated(std::uint32_t streamID)
{
    std::lock_guard<std::mutex> lock(m_anticipatedMutex);
    const auto found = m_anticipated.find(streamID);
    if (found == m_anticipated.end())
    {
        return NewCache(streamID);
    }
    std::shared_ptr<CPacketCache> cache = found->second.cache;
    m_anticipated.erase(found);
    return cache;
}

std::size_t CStreamManager::GetAnticipatedStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_anticipatedMutex);
    return m_anticipated.size();
}

void CStreamManager::QueueOutgoing(OwnStream& stream, const klhelper::BCommand& source)
{
    using klhelper::BCommand;
    using namespace klhelper::ipclink;
    klhelper::BCommand command(source);
    OutgoingCommand outgoing;
    outgoing.flags =
        command.GetParamUShort(klhelper::BCommandStreamReader::kParamStreamBoundary).second;
    outgoing.compression = command.GetParamUInt(streamcommand::kParamCompression).second;
    // An answer routed back to the sender is this side's acknowledgement,
    // sent once the command's last byte has left.
    if (command.GetParamBool(ParamRouteAnswer).second)
    {
        const std::uint8_t commandClass =
            command.GetParamUChar(BCommand::kParamCommandClass).second;
        auto ack = std::make_shared<klhelper::BCommand>(
            command.GetCommandType(), commandClass, std::shared_ptr<const klhelper::BCommand>());
        ack->AddParamUInt(ParamSessionId, command.GetParamUInt(ParamSessionId).second);
        ack->AddParamUInt(ParamSendFlags, command.GetParamUInt(ParamSendFlags).second);
        if (const std::uint32_t value = command.GetParamUInt(BCommand::kParamStreamType).second;
            value != 0)
        {
            ack->AddParamUInt(BCommand::kParamStreamType, value);
        }
        if (const std::uint32_t value =
                command.GetParamUInt(streamcommand::kParamEchoedInAcknowledgement).second;
            value != 0)
        {
            ack->AddParamUInt(streamcommand::kParamEchoedInAcknowledgement, value);
        }
        ack->AddParamUInt(BCommand::kParamRequestId,
                          command.GetParamUInt(BCommand::kParamCommandId).second);
        outgoing.acknowledgement = std::move(ack);
        outgoing.ackProcessMask = command.GetParamUInt(ParamSenderType).second;
        const auto osSession = command.GetParamUInt(ParamUserId);
        outgoing.ackOSSession =
            osSession.first != 0 ? osSession.second : OutgoingCommand::kAnyOSSession;
    }
    command.RemoveInternalParams();
    outgoing.bytes = command.Serialize();
    std::lock_guard<std::mutex> lock(stream.mutex);
    stream.queue.push_back(std::move(outgoing));
}

}  // namespace klnetwork

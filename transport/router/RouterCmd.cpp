#include "transport/router/RouterCmd.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportClock.h"

namespace klhelper
{
namespace
{
constexpr std::uint32_t kDuplicateWindow = 65536;
constexpr std::uint32_t kRecordHeaderSize = 6;

[[noreturn]] void Throw(const char* text)
{
    throw CException(text);
}

// One serialised CCommand record (u16 type, u32 length, payload) at `offset`;
// the offset moves past it. False when the record is cut short.
bool ReadCommandRecord(const std::vector<std::uint8_t>& bytes, std::size_t& offset,
                       CCommand& command)
{
    if (bytes.size() - offset < kRecordHeaderSize)
    {
        return false;
    }
    const std::uint16_t type = ReadLE16(bytes.data() + offset);
    const std::uint32_t length = ReadLE32(bytes.data() + offset + 2);
    if (bytes.size() - offset - kRecordHeaderSize < length)
    {
        return false;
    }
    command.Set(type, length == 0 ? nullptr : bytes.data() + offset + kRecordHeaderSize, length);
    if (length != 0 && IsBitScrambledCommand(static_cast<std::int16_t>(type)))
    {
        BitDescramble(command.GetData(), length);
    }
    offset += kRecordHeaderSize + length;
    return true;
}
}  // namespace

std::vector<CCommand> RouterCmd::MakeRouterCommands(const BCommand& command, std::uint32_t targetID,
                                                    std::uint32_t senderID,
                                                    klrcmd::ReplyHandler ackHandler,
                                                    std::chrono::microseconds ackTimeout)
{
    RCmdAckMap::AckHandler wrapped;
    if (ackHandler)
    {
        wrapped = [handler = std::move(ackHandler)](std::uint32_t ackResult, std::uint32_t sender,
                                                    const ByteArrayTuple& payload)
        { klrcmd::AckWrapper(handler, ackResult, sender, payload); };
    }
    const ByteArrayTuple wire = command.Serialize();
    return SplitIntoChunks(wire.Data(), wire.length, targetID, senderID, RouterCmdContentBCommand,
                           ackTimeout, std::move(wrapped));
}

std::vector<CCommand> RouterCmd::SplitIntoChunks(const std::uint8_t* data, std::uint32_t length,
                                                 std::uint32_t targetID, std::uint32_t senderID,
                                                 std::uint16_t commandType,
                                                 std::chrono::microseconds ackTimeout,
                                                 RCmdAckMap::AckHandler ackHandler)
{
    const std::uint32_t count = (length + kMaxChunkData - 1) / kMaxChunkData;
    std::vector<CCommand> chunks;
    chunks.reserve(count);
    const std::uint32_t first = count == 0 ? 0 : ReserveRouterCmdSequences(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t offset = i * kMaxChunkData;
        const std::uint32_t size = std::min(kMaxChunkData, length - offset);
        tRouterCmd header;
        header.commandType = commandType;
        header.senderID = senderID;
        header.targetID = targetID;
        header.sequence = first + i;
        header.lengthOfData = static_cast<std::uint16_t>(size);
        header.flags = i == 0 ? RouterCmdFlagFirst : 0;
        if (i + 1 == count)
        {
            header.flags |= RouterCmdFlagLast;
            if (ackHandler)
            {
                header.flags |= RouterCmdFlagAck | RouterCmdFlagNoRoute;
            }
        }
        CCommand chunk(CMD_ROUTERCMD);
        chunk.AllocateData(tRouterCmd::kSize + size);
        WriteRouterCmdHeader(header, chunk.GetData());
        std::memcpy(chunk.GetData() + tRouterCmd::kSize, data + offset, size);
        chunks.push_back(std::move(chunk));
    }
    if (ackHandler)
    {
        const std::uint32_t commandID = count == 0 ? 0 : first + count - 1;
        RCmdAckMap::AddAckHandler(commandID, targetID, std::move(ackHandler), ackTimeout);
    }
    return chunks;
}

RouterCmd::Entry& RouterCmd::EntryOf(std::uint32_t senderID, std::uint64_t nowMs)
{
    const auto found = m_Partial.find(senderID);
    if (found != m_Partial.end())
    {
        return found->second;
    }
    if (m_Partial.size() >= kMaxPartialCommands)
    {
        const auto oldest =
            std::min_element(m_Partial.begin(), m_Partial.end(),
                             [](const auto& a, const auto& b)
                             { return a.second.lastActivityMs < b.second.lastActivityMs; });
        Log(LogFormat(L"RouterCmd::AddCCommand(): Too many unfinished commands, discard the one "
                      L"of sender %1% (%2% Bytes).") %
                oldest->first % oldest->second.data.size(),
            LogLevelWarning);
        m_Partial.erase(oldest);
    }
    Entry& entry = m_Partial[senderID];
    entry.lastActivityMs = nowMs;
    return entry;
}

void RouterCmd::ExpireIdleEntries(std::uint64_t nowMs)
{
    const auto limit = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kPartialIdleLimit).count());
    for (auto it = m_Partial.begin(); it != m_Partial.end();)
    {
        if (nowMs - it->second.lastActivityMs < limit)
        {
            ++it;
            continue;
        }
        Log(LogFormat(L"RouterCmd::AddCCommand(): Discard unfinished command of sender %1% (%2% "
                      L"Bytes): no chunk for %3% seconds.") %
                it->first % it->second.data.size() % kPartialIdleLimit.count(),
            LogLevelWarning);
        it = m_Partial.erase(it);
    }
}

void RouterCmd::ClearCompleted()
{
    m_Finished = false;
    m_Completed.clear();
}

void RouterCmd::FailCompleted()
{
    ClearCompleted();
    Throw("Command already finished");
}

bool RouterCmd::AddCCommand(const CCommand& chunk)
{
    const std::optional<tRouterCmd> read = ReadRouterCmdHeader(chunk);
    if (!read)
    {
        Throw("Command too short");
    }
    const tRouterCmd& header = *read;
    const std::uint32_t payloadLength = chunk.GetLength();
    if (header.headerLength < tRouterCmd::kSize)
    {
        Throw("Header too short");
    }
    if (header.headerLength > payloadLength)
    {
        Throw("Not enough data for header");
    }
    const std::uint32_t start =
        static_cast<std::uint32_t>(header.headerLength) + header.offsetToData;
    const std::uint32_t end = start + header.lengthOfData;
    if (end > payloadLength)
    {
        Throw("Not enough data for offsetToData and lengthOfData");
    }
    const std::uint8_t* data = chunk.GetData() + start;

    if (header.IsFirst() && header.IsLast())
    {
        // A whole command in one chunk leaves the senders' entries alone.
        if (m_Finished)
        {
            FailCompleted();
        }
        m_Finished = true;
        m_Completed.assign(data, data + header.lengthOfData);
    }
    else if (!AddPartialChunk(header, data))
    {
        return false;
    }
    if (end < payloadLength)
    {
        Log(LogFormat(L"RouterCmd::AddCCommand(): Data remaining (%1% Bytes)") %
                (payloadLength - end),
            LogLevelError);
    }
    return header.IsLast();
}

// Not a whole command: the chunk joins its sender's entry; false when it
// was dropped (a duplicate, or the command grew too large).
bool RouterCmd::AddPartialChunk(const tRouterCmd& header, const std::uint8_t* data)
{
    const std::uint64_t nowMs = klasiolib::TransportClock::NowMilliseconds();
    ExpireIdleEntries(nowMs);
    Entry& entry = EntryOf(header.senderID, nowMs);
    if (entry.lastChunkReceived)
    {
        m_Partial.erase(header.senderID);
        Throw("Command already finished");
    }
    if (!AcceptChunkSequence(entry, header))
    {
        return false;
    }
    if (entry.data.size() + header.lengthOfData > kMaxCommandBytes)
    {
        Log(LogFormat(L"RouterCmd::AddCCommand(): Command of sender %1% exceeds %2% Bytes, "
                      L"discarded (%3% Bytes).") %
                header.senderID % kMaxCommandBytes % entry.data.size(),
            LogLevelError);
        m_Partial.erase(header.senderID);
        return false;
    }
    entry.started = true;
    entry.lastSequence = header.sequence;
    entry.lastChunkReceived = header.IsLast();
    entry.lastActivityMs = nowMs;
    entry.data.insert(entry.data.end(), data, data + header.lengthOfData);
    if (header.IsLast())
    {
        if (m_Finished)
        {
            // The entry keeps its data and its last-chunk mark, so that
            // the sender's next chunk is refused as well.
            FailCompleted();
        }
        m_Finished = true;
        m_Completed = std::move(entry.data);
        m_Partial.erase(header.senderID);
    }
    return true;
}

// The chunk's place in its sender's sequence: a first chunk starts the entry
// anew, a duplicate answers false, a gap throws (the entry forgotten).
bool RouterCmd::AcceptChunkSequence(Entry& entry, const tRouterCmd& header)
{
    if (header.IsFirst())
    {
        if (entry.started)
        {
            Log(LogFormat(L"RouterCmd::AddCCommand(): Received beginning of new stream, but "
                          L"previous was not finished. Discard old data (%1% Bytes).") %
                    entry.data.size(),
                LogLevelWarning);
            entry = Entry();
        }
        entry.firstSequence = header.sequence;
    }
    else if (!entry.started)
    {
        Log(LogFormat(L"RouterCmd::AddCCommand(): Discard command (%1% Bytes) because first "
                      L"chunk was not received.") %
                entry.data.size(),
            LogLevelWarning);
        m_Partial.erase(header.senderID);
        Throw("First chunk is missing from big command");
    }
    else if (header.sequence != entry.lastSequence + 1)
    {
        if (header.sequence != entry.firstSequence &&
            header.sequence - entry.firstSequence < kDuplicateWindow &&
            entry.lastSequence - header.sequence < kDuplicateWindow)
        {
            Log(LogFormat(L"RouterCmd::AddCCommand(): Received duplicate Command. Discard %1% "
                          L"Bytes.") %
                    header.lengthOfData,
                LogLevelWarning);
            return false;
        }
        m_Partial.erase(header.senderID);
        Throw("Chunk is missing from big command");
    }
    return true;
}

bool RouterCmd::AddCCommands(const std::vector<CCommand>& chunks)
{
    bool completed = false;
    for (const CCommand& chunk : chunks)
    {
        completed = AddCCommand(chunk);
    }
    return completed;
}

bool RouterCmd::DeserializeBCmd(BCommand& command)
{
    if (!m_Finished)
    {
        Log(L"RouterCmd::DeserializeBCmd(): command not finished", LogLevelError);
        return false;
    }
    bool parsed = true;
    try
    {
        command.Deserialize(m_Completed.data(), static_cast<std::int32_t>(m_Completed.size()));
    }
    catch (const CException&)
    {
        parsed = false;
    }
    ClearCompleted();
    return parsed;
}

bool RouterCmd::DeserializeCCmd(CCommand& command)
{
    if (!m_Finished)
    {
        Log(L"RouterCmd::DeserializeCCmd(): command not finished", LogLevelError);
        ClearCompleted();
        return false;
    }
    std::size_t offset = 0;
    const bool parsed = ReadCommandRecord(m_Completed, offset, command);
    ClearCompleted();
    return parsed;
}

bool RouterCmd::DeserializeCCmds(std::vector<CCommand>& commands)
{
    if (!m_Finished)
    {
        Log(L"RouterCmd::DeserializeCCmds(): command not finished", LogLevelError);
        ClearCompleted();
        return false;
    }
    commands.reserve(commands.size() + (m_Completed.size() + kMaxChunkData - 1) / kMaxChunkData);
    std::size_t offset = 0;
    bool parsed = true;
    while (offset < m_Completed.size())
    {
        CCommand command;
        if (!ReadCommandRecord(m_Completed, offset, command))
        {
            parsed = false;
            break;
        }
        commands.push_back(std::move(command));
    }
    ClearCompleted();
    return parsed;
}

}  // namespace klhelper

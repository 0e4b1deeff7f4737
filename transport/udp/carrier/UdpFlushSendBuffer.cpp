#include "transport/udp/carrier/UdpFlushSendBuffer.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/connections/CCommandStreamParser.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"

namespace klasiolib
{
namespace
{
std::uint32_t FrameSize(const UdpCmdBufferPtr& buffer)
{
    return static_cast<std::uint32_t>(buffer->GetStreamBuf().Size());
}

klhelper::CCommand MakeFlushCommand(const std::vector<std::uint32_t>& ids,
                                    const std::vector<std::uint8_t>& frames, bool complete)
{
    const std::uint32_t body = static_cast<std::uint32_t>(ids.size() * 4 + frames.size());
    std::vector<std::uint8_t> payload(kFlushHeaderSize + body, 0);
    WriteU16LE(payload.data(), kFlushHeaderSize);
    WriteU16LE(payload.data() + 2, static_cast<std::uint16_t>(body));
    WriteU32LE(payload.data() + 4, static_cast<std::uint32_t>(ids.size()));
    payload[8] = complete ? 1 : 0;
    std::uint8_t* at = payload.data() + kFlushHeaderSize;
    for (const std::uint32_t id : ids)
    {
        WriteU32LE(at, id);
        at += 4;
    }
    std::copy(frames.begin(), frames.end(), at);
    return klhelper::CCommand(klhelper::CMD_UDP_FLUSHSENDBUFFER, payload.data(),
                              static_cast<std::uint32_t>(payload.size()));
}

[[noreturn]] void Refuse(const char* text)
{
    throw klhelper::CException(text);
}
}  // namespace

std::vector<klhelper::CCommand> BuildFlushSendBufferCommands(const FlushEntries& entries,
                                                             std::vector<UdpCmdBufferPtr>* leftOut)
{
    std::vector<klhelper::CCommand> commands;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> frames;
    std::uint32_t body = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& [id, buffer] = entries[i];
        const std::uint32_t size = FrameSize(buffer);
        if (size > kFlushLargestEntry)
        {
            klhelper::Log(klhelper::LogFormat(L"BuildFlushSendBufferCommands: entry %1% of %2% "
                                              L"bytes fits in no flush command, left out") %
                              id % size,
                          klhelper::LogLevelError);
            if (leftOut != nullptr)
            {
                leftOut->push_back(buffer);
            }
        }
        else
        {
            if (body + 4 + size > kFlushBodyLimit)
            {
                commands.push_back(MakeFlushCommand(ids, frames, false));
                ids.clear();
                frames.clear();
                body = 0;
            }
            const std::uint8_t* data = buffer->GetStreamBuf().Data();
            ids.push_back(id);
            frames.insert(frames.end(), data, data + size);
            body += 4 + size;
        }
    }
    if (!ids.empty())
    {
        commands.push_back(MakeFlushCommand(ids, frames, true));
    }
    else if (!commands.empty())
    {
        // The last entries were all left out: the last command built holds
        // the last entry that is carried.
        commands.back().GetData()[8] = 1;
    }
    return commands;
}

void CheckValidFlushSendBufferCmd(const klhelper::CCommand& command)
{
    const std::uint64_t length = command.GetLength();
    const std::uint8_t* data = command.GetData();
    if (length < 2)
    {
        Refuse("CheckValidFlushSendBufferCmd(): length < sizeof(uint16_t)");
    }
    // The header's fields must be inside the payload before they are read.
    if (length < kFlushHeaderSize)
    {
        Refuse("CheckValidFlushSendBufferCmd(): length < headerSize");
    }
    const std::uint64_t headerSize = ReadU16LE(data);
    const std::uint64_t bodySize = ReadU16LE(data + 2);
    const std::uint64_t count = ReadU32LE(data + 4);
    if (length < headerSize || headerSize < kFlushHeaderSize)
    {
        Refuse("CheckValidFlushSendBufferCmd(): length < headerSize");
    }
    if (length < 4 * count || 4 * count > bodySize)
    {
        Refuse("CheckValidFlushSendBufferCmd(): length < globalIDs");
    }
    if (length < bodySize || headerSize + bodySize > length)
    {
        Refuse("CheckValidFlushSendBufferCmd(): length < serializedBufferSize");
    }
}

FlushSendBufferCommand ReadFlushSendBufferCmd(const klhelper::CCommand& command)
{
    FlushSendBufferCommand flush;
    const std::uint8_t* data = command.GetData();
    const std::uint32_t headerSize = ReadU16LE(data);
    const std::uint32_t bodySize = ReadU16LE(data + 2);
    const std::uint32_t count = ReadU32LE(data + 4);
    flush.complete = data[8] != 0;
    const std::uint8_t* ids = data + headerSize;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        flush.globalIds.push_back(ReadU32LE(ids + 4 * i));
    }
    CCommandStreamParser parser;
    parser.Append(ids + 4 * count, bodySize - 4 * count);
    while (flush.commands.size() < count)
    {
        klhelper::CCommand parsed;
        CCommandHeader header;
        if (parser.Parse(parsed, header))
        {
            break;
        }
        flush.commands.push_back(std::move(parsed));
    }
    return flush;
}

}  // namespace klasiolib

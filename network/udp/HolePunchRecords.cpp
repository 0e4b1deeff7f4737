#include "network/udp/HolePunchRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"

namespace klnetwork
{

std::uint16_t ReadU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void WriteU16(std::uint8_t* bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteU32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string ReadText(const std::uint8_t* field, std::size_t size)
{
    const auto* end = std::find(field, field + size, 0);
    return std::string(field, end);
}

void WriteText(std::uint8_t* field, std::size_t size, const std::string& text, std::size_t limit)
{
    std::memset(field, 0, size);
    const std::size_t count = std::min({text.size(), limit, size});
    std::memcpy(field, text.data(), count);
}

namespace
{
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> RecordOf(const klhelper::CCommand& command)
{
    if (command.GetLength() < N || command.GetData() == nullptr)
    {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> record{};
    std::memcpy(record.data(), command.GetData(), N);
    return record;
}
}  // namespace

std::optional<FlowRecord> FlowRecordOf(const klhelper::CCommand& command)
{
    return RecordOf<kFlowRecordSize>(command);
}

std::optional<PingRecord> PingRecordOf(const klhelper::CCommand& command)
{
    return RecordOf<kPingRecordSize>(command);
}

klhelper::CCommand MakeFlowCommand(const FlowRecord& record)
{
    return klhelper::CCommand(klhelper::CMD_UDPFLOWCONTROL, record.data(),
                              static_cast<std::uint32_t>(record.size()));
}

klhelper::CCommand MakePingCommand(const PingRecord& record, std::size_t payload)
{
    std::vector<std::uint8_t> bytes(std::max(payload, record.size()), 0);
    std::memcpy(bytes.data(), record.data(), record.size());
    return klhelper::CCommand(klhelper::CMD_UDPPING, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()));
}

std::vector<std::uint16_t> LeadingPorts(const std::uint8_t* ports, std::size_t count,
                                        std::size_t limit)
{
    std::vector<std::uint16_t> result;
    for (std::size_t i = 0; i < count && result.size() < limit; ++i)
    {
        const std::uint16_t port = ReadU16(ports + 2 * i);
        if (port == 0)
        {
            break;
        }
        result.push_back(port);
    }
    return result;
}

std::vector<std::string> SplitAddressList(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start)
        {
            pieces.push_back(text.substr(start, end - start));
        }
        if (comma == std::string::npos)
        {
            break;
        }
        start = comma + 1;
    }
    return pieces;
}

}  // namespace klnetwork

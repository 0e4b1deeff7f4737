#include "transport/router/RouterCmdHeader.h"

#include <algorithm>
#include <atomic>

#include "core/bytes/ValueSerialization.h"
#include "core/system/SystemInformation.h"
#include "core/wire/CCommand.h"

namespace klhelper
{
namespace
{
constexpr std::uint32_t kReservedTargets[] = {4, 6, 7, 9, 10, 11, 12};

std::atomic<std::uint32_t>& SequenceCounter()
{
    static std::atomic<std::uint32_t> counter{[]
                                              {
                                                  const auto start =
                                                      static_cast<std::uint32_t>(GetTickCount());
                                                  return start == 0 ? 1u : start;
                                              }()};
    return counter;
}
}  // namespace

bool tRouterCmd::IsFirst() const
{
    return (flags & RouterCmdFlagFirst) != 0;
}

bool tRouterCmd::IsLast() const
{
    return (flags & RouterCmdFlagLast) != 0;
}

bool tRouterCmd::WantsAck() const
{
    return (flags & RouterCmdFlagAck) != 0;
}

bool tRouterCmd::WantsNoRouteReport() const
{
    return (flags & RouterCmdFlagNoRoute) != 0;
}

std::optional<tRouterCmd> ReadRouterCmdHeader(const CCommand& chunk)
{
    if (chunk.GetLength() < tRouterCmd::kSize || chunk.GetData() == nullptr)
    {
        return std::nullopt;
    }
    const std::uint8_t* p = chunk.GetData();
    tRouterCmd header;
    header.headerLength = ReadLE16(p);
    header.commandType = ReadLE16(p + 2);
    header.senderID = ReadLE32(p + 4);
    header.targetID = ReadLE32(p + 8);
    header.sequence = ReadLE32(p + 12);
    header.lengthOfData = ReadLE16(p + 16);
    header.offsetToData = ReadLE16(p + 18);
    header.flags = ReadLE16(p + 20);
    header.reserved = ReadLE16(p + 22);
    return header;
}

void WriteRouterCmdHeader(const tRouterCmd& header, std::uint8_t* out)
{
    WriteLE16(out, header.headerLength);
    WriteLE16(out + 2, header.commandType);
    WriteLE32(out + 4, header.senderID);
    WriteLE32(out + 8, header.targetID);
    WriteLE32(out + 12, header.sequence);
    WriteLE16(out + 16, header.lengthOfData);
    WriteLE16(out + 18, header.offsetToData);
    WriteLE16(out + 20, header.flags);
    WriteLE16(out + 22, header.reserved);
}

std::uint32_t ReserveRouterCmdSequences(std::uint32_t count)
{
    return SequenceCounter().fetch_add(count);
}

bool IsReservedRouterTarget(std::uint32_t targetID)
{
    return std::find(std::begin(kReservedTargets), std::end(kReservedTargets), targetID) !=
           std::end(kReservedTargets);
}

}  // namespace klhelper

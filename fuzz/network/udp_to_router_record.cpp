// A CMD_REQUEST_UDP_TO_ROUTER payload: refused unless it holds a whole
// record no shorter than its own size field; a taken record writes back to
// the bytes it was read from.
#include <algorithm>
#include <cstdint>

#include "core/wire/CCommand.h"

#include "fuzz/FuzzSupport.h"
#include "network/udp/CmdUdpToRouter.h"
#include "network/udp/HolePunchRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    using klnetwork::CmdUdpToRouter;
    const bool complete = klnetwork::IsCompleteCmdUdpToRouter(data, size);
    Require(!complete || (size >= CmdUdpToRouter::kSize && size >= klnetwork::ReadU16(data)));
    const CmdUdpToRouter record = CmdUdpToRouter::Parse(data, size);
    if (complete)
    {
        const auto bytes = record.Serialize();
        Require(std::equal(bytes.begin(), bytes.end(), data));
        Require(record.ToCommand(1008).GetLength() == 1008);
    }
    return 0;
}

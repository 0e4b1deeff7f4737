// CMD_UDP_FLUSHSENDBUFFER as a partner sends it: the whole input is the
// payload. The check must refuse every payload whose ids or commands would
// run past its end; an accepted one is read without reading past it, gives
// no more commands than ids, and the ids lie inside the payload.

#include <cstddef>
#include <cstdint>

#include "core/errors/CException.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"
#include "transport/udp/carrier/UdpFlushSendBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size > klhelper::CCommand::kMaxPayloadLength)
    {
        return 0;
    }
    const klhelper::CCommand command(klhelper::CMD_UDP_FLUSHSENDBUFFER, data,
                                     static_cast<std::uint32_t>(size));
    try
    {
        klasiolib::CheckValidFlushSendBufferCmd(command);
    }
    catch (const klhelper::CException&)
    {
        return 0;
    }
    const std::uint64_t headerSize = klasiolib::ReadU16LE(data);
    const std::uint64_t bodySize = klasiolib::ReadU16LE(data + 2);
    const std::uint64_t count = klasiolib::ReadU32LE(data + 4);
    if (headerSize + bodySize > size || 4 * count > bodySize)
    {
        __builtin_trap();
    }
    const klasiolib::FlushSendBufferCommand flush = klasiolib::ReadFlushSendBufferCmd(command);
    if (flush.globalIds.size() != count || flush.commands.size() > count)
    {
        __builtin_trap();
    }
    return 0;
}

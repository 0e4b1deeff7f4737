// The answer of a pinged server (CMD_PINGOK): its value is the u32 of a
// 4-byte payload and 0 for any other size.
#include <cstdint>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "transport/sessions/CProcessCommandHandlerPing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const klhelper::CCommand answer(klhelper::CMD_PINGOK, data, static_cast<std::uint32_t>(size));
    const std::uint32_t value = klasiolib::CProcessCommandHandlerPing::ReadPingAnswer(answer);
    klfuzz::Require(size == 4 ? value == klhelper::ReadLE32(data) : value == 0);
    return 0;
}

// The router's lists of bandwidth figures: a list that reads writes back as
// a list that reads the same; a malformed one is refused by CException.
#include <cstdint>

#include "core/errors/CException.h"
#include "core/measurement/ClientBandwidthResult.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command(9, 8, nullptr);
    if (size > 0)
    {
        command.AddParam(100, data, static_cast<std::int32_t>(size));
    }
    try
    {
        const auto results = klhelper::ReadClientBandwidthResults(command, 100);
        klhelper::BCommand written(9, 8, nullptr);
        klhelper::WriteClientBandwidthResults(written, 100, results);
        klfuzz::Require(klhelper::ReadClientBandwidthResults(written, 100) == results);
    }
    catch (const klhelper::CException&)
    {
    }
    return 0;
}

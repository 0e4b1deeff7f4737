// A send-file statistics command as the partner receives it: the three ID
// lists read back must build a command whose lists hold the same IDs.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/server/remotesupport/sendfile/RSFileIDList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command;
    if (command.Parse(data, static_cast<std::int32_t>(size)) <= 0)
        return 0;
    const auto statistics = klremotesupport::ReadSendFileStatisticsUpdate(command);
    if (!statistics)
        return 0;
    const auto again = klremotesupport::ReadSendFileStatisticsUpdate(
        klremotesupport::BuildSendFileStatisticsUpdate(*statistics));
    klfuzz::Require(again.has_value());
    klfuzz::Require(again->succeeded == statistics->succeeded);
    klfuzz::Require(again->skipped == statistics->skipped);
    klfuzz::Require(again->aborted == statistics->aborted);
    return 0;
}

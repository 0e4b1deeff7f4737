#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/wire/BCommand.h"

namespace klremotesupport
{

// How the offered files of a send-file module ended, as file IDs in
// ascending order.
struct SendFileStatistics
{
    std::vector<std::uint32_t> succeeded;
    std::vector<std::uint32_t> skipped;
    std::vector<std::uint32_t> aborted;
};

// Command 59 of class 12: parameter 1 the succeeded, 2 the skipped and 3 the
// aborted IDs, each ID as a record of its 32-bit length (4) and the ID, both
// little-endian. An empty list leaves its parameter out.
klhelper::BCommand BuildSendFileStatisticsUpdate(const SendFileStatistics& statistics);

// Command 60 of class 12, without parameters.
klhelper::BCommand BuildSendFileAllFilesReceived();

// The three lists of a command 59; nothing when a list is malformed or holds
// a record of another length than 4.
std::optional<SendFileStatistics> ReadSendFileStatisticsUpdate(const klhelper::BCommand& command);

}  // namespace klremotesupport

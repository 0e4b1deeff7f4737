// Data-transceiver commands of a partner (types 61, 62 and 63) parsed from
// the input and read with each reader; whatever a reader took must write and
// read back to the same values.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using namespace kldatatransceiver;
using klfuzz::Require;

// Offers the command to every reader, whatever its type. A reader that does not take it returns an
// empty result and its block is skipped. Otherwise the value is built into a new command, read
// back and compared.
void ReadAll(const klhelper::BCommand& command)
{
    if (const auto init = DataTransceiverInit::Read(command))
    {
        const auto again = DataTransceiverInit::Read(*init->Build());
        // The second result is tested first, so a rebuilt command that is refused fails the check
        // instead of being dereferenced.
        Require(again && again->dataTransceiverId == init->dataTransceiverId &&
                again->instanceClass == init->instanceClass &&
                again->announcedAgain == init->announcedAgain);
    }
    const DataTransceiverInfos infos = DataTransceiverInfos::Read(command);
    if (infos.fileList)
    {
        // Parses the partner's group and writes it out only to run that code. The comparison below
        // uses the raw group bytes.
        const LegacyFileInfoGroup group(infos.fileList->group);
        (void)group.Serialize(true);
        const auto again = DataTransceiverInfos::Read(*infos.fileList->Build());
        Require(again.fileList && again.fileList->group.ContentEquals(infos.fileList->group));
    }
    if (infos.detailedGroup)
    {
        const LegacyFileInfoGroup group(infos.detailedGroup->group);
        (void)group.TotalSize();
        const auto again = DataTransceiverInfos::Read(*infos.detailedGroup->Build());
        // Only the group identifier is compared here, not the group's content.
        Require(again.detailedGroup &&
                again.detailedGroup->groupId == infos.detailedGroup->groupId);
    }
    if (const auto chunks = DataTransceiverChunks::Read(command))
    {
        const auto again = DataTransceiverChunks::Read(*chunks->Build());
        // The data is compared byte for byte, the records only by their number.
        Require(again && again->transmissionId == chunks->transmissionId &&
                again->streamId == chunks->streamId &&
                again->dataTransceiverId == chunks->dataTransceiverId &&
                again->finRequest == chunks->finRequest &&
                again->finSession == chunks->finSession &&
                again->data.ContentEquals(chunks->data) &&
                again->records.size() == chunks->records.size());
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // Splits the input into commands and calls ReadAll for each one parsed.
    klfuzz::ForEachCommandRecord(data, size, 4, ReadAll);
    return 0;
}

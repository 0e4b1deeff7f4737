// The private row's data (a partner's origin record), as a snapshot reads it
// from the pasteboard.
#include <cstdint>

#include "core/errors/CException.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "fuzz/FuzzSupport.h"

// Makes the same round trip for the origin record: parse, serialise, parse again, then compare
// participant and snapshot identifier. A CException from the parser counts as a refusal, not a
// failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using kldatatransceiver::ClipboardInformation;
    try
    {
        const ClipboardInformation information = ClipboardInformation::Deserialize(
            klhelper::ByteArrayTuple::Copy(data, static_cast<std::uint32_t>(size)));
        const ClipboardInformation again =
            ClipboardInformation::Deserialize(ClipboardInformation::Serialize(information));
        klfuzz::Require(again.GetParticipant() == information.GetParticipant());
        klfuzz::Require(again.GetSnapshotId() == information.GetSnapshotId());
    }
    catch (const klhelper::CException&)
    {
    }
    return 0;
}

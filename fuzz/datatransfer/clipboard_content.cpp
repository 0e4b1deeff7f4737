// A partner's clipboard description (command 11, parameter 1): whatever
// parses writes back to bytes that parse to the same rows.
#include <cstdint>

#include "core/errors/CException.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "fuzz/FuzzSupport.h"

// Parses the input, serialises the result, parses that again and compares the two objects field by
// field. Input the parser refuses with a CException ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using kldatatransceiver::ClipboardContent;
    try
    {
        const ClipboardContent content = ClipboardContent::Deserialize(
            klhelper::ByteArrayTuple::Copy(data, static_cast<std::uint32_t>(size)));
        const ClipboardContent again =
            ClipboardContent::Deserialize(ClipboardContent::Serialize(content));
        klfuzz::Require(again.GetSnapshotId() == content.GetSnapshotId());
        // Must hold before the loop, which uses one index for both row lists.
        klfuzz::Require(again.GetRowCount() == content.GetRowCount());
        for (std::size_t i = 0; i < content.GetRowCount(); ++i)
        {
            const auto& first = *content.GetRows()[i];
            const auto& second = *again.GetRows()[i];
            klfuzz::Require(first.GetFormatName() == second.GetFormatName());
            // The stated size and the included bytes are separate fields, so each is compared by
            // itself.
            klfuzz::Require(first.GetDataSize() == second.GetDataSize());
            klfuzz::Require(first.GetIncludedData().ContentEquals(second.GetIncludedData()));
            klfuzz::Require(first.GetReserved() == second.GetReserved());
        }
    }
    catch (const klhelper::CException&)
    {
    }
    return 0;
}

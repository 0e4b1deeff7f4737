// A partner's file group (the content of a file-list or detailed-group
// announcement), read in both versions: the input as it is, and the input
// with its header set to version 2 and to version 3 and its total length
// set to its size. Whatever a group parsed to must write and parse to the
// same entries.
#include <cstdint>
#include <vector>

#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using kldatatransceiver::LegacyFileInfoGroup;

void CheckRoundTrip(const LegacyFileInfoGroup& group)
{
    const LegacyFileInfoGroup again(group.Serialize(true));
    klfuzz::Require(again.Size() == group.Size());
    klfuzz::Require(again.GetOwnerName() == group.GetOwnerName());
    for (std::size_t i = 0; i < group.Size(); ++i)
    {
        const LegacyFileInfo first = group.GetAt(i);
        const LegacyFileInfo second = again.GetAt(i);
        klfuzz::Require(first.GetId() == second.GetId());
        klfuzz::Require(first.GetStoredName() == second.GetStoredName());
        klfuzz::Require(first.GetSize() == second.GetSize());
        klfuzz::Require(first.GetAttributes() == second.GetAttributes());
        klfuzz::Require(first.GetLastWriteTime() == second.GetLastWriteTime());
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    CheckRoundTrip(LegacyFileInfoGroup(data, size));
    (void)LegacyFileInfoGroup::IsValidSerialisedGroup(data, size);

    if (size >= 8)
    {
        for (const std::uint8_t version : {2, 3})
        {
            std::vector<std::uint8_t> bytes(data, data + size);
            for (int i = 0; i < 4; ++i)
            {
                bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
                bytes[4 + i] = i == 0 ? version : 0;
            }
            klfuzz::Require(LegacyFileInfoGroup::IsValidSerialisedGroup(
                                bytes.data(), bytes.size()) == (size > 8));
            CheckRoundTrip(LegacyFileInfoGroup(bytes.data(), bytes.size()));
        }
    }
    return 0;
}

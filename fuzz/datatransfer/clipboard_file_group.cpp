// A partner's list of copied files, as the file provider reads it: the
// tree it makes holds only files and folders, only folders hold entries, and
// every name stays inside the folder it is pasted into and holds no control
// character.
#include <cstdint>
#include <functional>

#include "core/errors/CException.h"
#include "datatransfer/clipboard/ClipboardFileList.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using kldatatransceiver::PasteboardFileInformation;

void CheckEntry(const PasteboardFileInformation& entry)
{
    klfuzz::Require(entry.GetType() == PasteboardFileInformation::Type::File ||
                    entry.GetType() == PasteboardFileInformation::Type::Folder);
    klfuzz::Require(entry.GetType() == PasteboardFileInformation::Type::Folder ||
                    entry.GetContents().empty());
    const std::string name = entry.GetFullName();
    klfuzz::Require(name.find('/') == std::string::npos);
    for (const char character : name)
    {
        klfuzz::Require(static_cast<unsigned char>(character) >= 0x20);
    }
    for (const auto& child : entry.GetContents())
    {
        CheckEntry(*child);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto bytes = klhelper::ByteArrayTuple::Copy(data, static_cast<std::uint32_t>(size));
    for (const auto& entry : PasteboardFileInformation::PasteboardInformationWithData(bytes))
    {
        CheckEntry(*entry);
    }
    try
    {
        (void)kldatatransceiver::ClipboardFileGroupDescriptor::Deserialize(bytes);
    }
    catch (const klhelper::CException&)
    {
    }
    return 0;
}

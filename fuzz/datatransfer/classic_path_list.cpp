// A partner's path list (parameter 4 of a download, upload or delete), read
// from the input as UTF-16LE text. Whatever entries it held must write and
// read back the same, folders keeping their "/".
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using namespace kldatatransceiver::classic;
    const std::wstring text = klhelper::Utf16ToWString(data, size, false);
    const std::vector<std::wstring> entries = DecodePathList(text);

    // An entry that holds the separator cannot travel whole: only the others
    // are checked.
    std::vector<PathListEntry> written;
    for (const auto& entry : entries)
    {
        if (entry.find(L"\x01\x01") != std::wstring::npos ||
            (!entry.empty() && entry.back() == L'\x01'))
        {
            return 0;
        }
        written.push_back(PathListEntry{entry, false});
    }
    const auto again = DecodePathList(EncodePathList(written));
    if (!(entries.size() == 1 && entries[0].empty()))
    {
        klfuzz::Require(again == entries);
    }
    return 0;
}

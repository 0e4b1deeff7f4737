// A language's strings table, as a translator or a damaged installation may
// leave it. Skipped lines are reported in order and within the text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/text/StringsTable.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string content(reinterpret_cast<const char*>(data), size);
    std::vector<std::size_t> badLines;
    const StringsTable table = StringsTable::Parse(content, &badLines);
    const std::size_t lines =
        static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    for (std::size_t i = 0; i < badLines.size(); ++i)
    {
        Require(badLines[i] >= 1 && badLines[i] <= lines);
        Require(i == 0 || badLines[i - 1] <= badLines[i]);
    }
    table.Lookup(L"IDS_OK");
    return 0;
}

// The list of preferred languages as the defaults or the command line give
// it ("(de, \"en-US\")" or "de"). No entry comes out empty or holds the
// separator.
#include <cstdint>
#include <string>
#include <vector>

#include "app/environment/StandardUserDefaults.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::vector<std::wstring> entries =
        StandardUserDefaults::ParseListText(std::string(reinterpret_cast<const char*>(data), size));
    for (const std::wstring& entry : entries)
    {
        klfuzz::Require(!entry.empty() && entry.find(L',') == std::wstring::npos);
    }
    return 0;
}

// File lists of the desktop's clipboard, as any application of the desktop
// or a partner may offer them. A list that reads must read again the same
// once written out by this side.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/application/pasteboard/FileUriList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string list(reinterpret_cast<const char*>(data), size);
    const auto paths = klplatform::ParseFileUriList(list);
    if (!paths)
    {
        return 0;
    }
    for (const std::string& path : *paths)
    {
        Require(!path.empty() && path.front() == '/');
    }
    // Escaping may make the list longer than the limit of what is read.
    const std::string written = klplatform::FileUriListOf(*paths);
    if (written.size() <= klplatform::kMaxFileUriListBytes)
    {
        Require(klplatform::ParseFileUriList(written) == paths);
    }
    return 0;
}

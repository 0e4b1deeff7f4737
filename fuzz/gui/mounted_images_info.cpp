// The disk-image tool's list of mounted images, which the support module
// reads for its session code: any text must give a code of at most nine
// characters, or none, without failing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/edition/CustomModuleProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::wstring code =
        CustomModuleProperties::SessionCodeOfMountedImage(text, "/Volumes/Support");
    if (code.size() > 9)
    {
        std::abort();
    }
    return 0;
}

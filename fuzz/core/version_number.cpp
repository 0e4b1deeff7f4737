// A partner's version text read as numbers: any text reads without failing.
#include <cstdint>
#include <string>

#include "core/identity/VersionNumber.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
    {
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
    const klhelper::VersionNumber version(text);
    klfuzz::Require(!(version < version));
    return 0;
}

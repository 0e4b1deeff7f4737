// GUID texts from settings and partners: a text that reads as a GUID must
// read as the same GUID from each of its text forms.
#include <cstdint>
#include <string>

#include "core/identity/Guid.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const klhelper::Guid guid = klhelper::StringToGuid(klfuzz::BytesToWide(data, size));
    for (const int format :
         {klhelper::GuidFormatBraces, klhelper::GuidFormatDigitsOnly, klhelper::GuidFormatDashes})
    {
        klfuzz::Require(klhelper::StringToGuid(klhelper::GuidToString(guid, format)) == guid);
    }
    return 0;
}

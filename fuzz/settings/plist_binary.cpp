// Binary property lists, as preference files arrive from the platform or a
// user: the reader must reject what is malformed without reading past the
// buffer, and every value it takes must come back unchanged through the XML
// form in which the preferences are written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "settings/plist/PlistBinary.h"
#include "settings/plist/PlistXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    klhelper::PlistValue value;
    std::string error;
    if (!klhelper::ParsePlistBinary(bytes, value, error))
    {
        return 0;
    }
    klhelper::PlistValue reread;
    if (!klhelper::ParsePlistXml(klhelper::WritePlistXml(value), reread, error) || reread != value)
    {
        __builtin_trap();
    }
    return 0;
}

// Binary property lists read through libplist, with the properties of
// plist_binary: what is malformed is refused without reading past the
// buffer, and every value taken comes back unchanged through the XML form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "settings/plist/experiment/PlistLibraryForm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    klhelper::PlistValue value;
    std::string error;
    if (!klhelper::ParsePlistBinaryWithLibrary(bytes, value, error))
    {
        return 0;
    }
    const std::string written = klhelper::WritePlistXmlWithLibrary(value);
    if (written.empty())
    {
        return 0;
    }
    klhelper::PlistValue reread;
    if (!klhelper::ParsePlistXmlWithLibrary(written, reread, error) || reread != value)
    {
        __builtin_trap();
    }
    return 0;
}

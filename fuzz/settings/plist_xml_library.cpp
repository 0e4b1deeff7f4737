// The XML property-list form read and written through libplist, with the
// properties of plist_xml: a document that parses is written and parsed
// again, and writing the second value gives the same document.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "settings/plist/experiment/PlistLibraryForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string xml(reinterpret_cast<const char*>(data), size);
    klhelper::PlistValue value;
    std::string error;
    if (!klhelper::ParsePlistXmlWithLibrary(xml, value, error))
    {
        Require(!error.empty());
        return 0;
    }
    const std::string written = klhelper::WritePlistXmlWithLibrary(value);
    if (written.empty())
    {
        return 0;
    }
    klhelper::PlistValue again;
    Require(klhelper::ParsePlistXmlWithLibrary(written, again, error));
    Require(klhelper::WritePlistXmlWithLibrary(again) == written);
    return 0;
}

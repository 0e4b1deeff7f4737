// Property-list files in their XML form, as other programs or a damaged
// disk may leave them. A document that parses is written and parsed again;
// writing the second value must give the same document.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "settings/plist/PlistValue.h"
#include "settings/plist/PlistXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string xml(reinterpret_cast<const char*>(data), size);
    klhelper::PlistValue value;
    std::string error;
    if (!klhelper::ParsePlistXml(xml, value, error))
    {
        Require(!error.empty());
        return 0;
    }
    const std::string written = klhelper::WritePlistXml(value);
    klhelper::PlistValue again;
    Require(klhelper::ParsePlistXml(written, again, error));
    // Compared as documents: a real that is not a number equals nothing.
    Require(klhelper::WritePlistXml(again) == written);
    return 0;
}

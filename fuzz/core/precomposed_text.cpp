// File names and texts (UTF-8) brought to the precomposed form (NFC). The
// form is stable (composing a composed text changes nothing), and the core's
// helper and the settings' one give the same text.
#include <cstdint>
#include <string>

#include "core/text/PrecomposedText.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "settings/userdefaults/FoundationConversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));
    const std::wstring composed = klhelper::ToPrecomposedText(text);
    Require(klhelper::ToPrecomposedText(composed) == composed);
    Require(klhelper::NormalizeWString(text) == composed);
    return 0;
}

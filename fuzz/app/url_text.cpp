// URL texts from the embedded web pages, the system's open-URL events and
// servers: the scheme-call decoder, the URL value and the core's percent
// decoding. A URL that is accepted must be accepted again from its own text;
// percent encoding of a text of characters 1 to 255 must decode to it.
#include <cstdint>
#include <string>

#include "app/url/DecodeURLSchema.h"
#include "app/url/Url.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string utf8(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = klhelper::Utf8ToWString(utf8);
    const std::wstring bytesAsText = klfuzz::BytesToWide(data, size);

    const DecodeURLSchema schema(wide);
    DecodeURLSchema::DecodePart(bytesAsText);

    if (const auto url = Url::FromString(utf8))
    {
        const auto again = Url::FromString(url->AbsoluteString());
        Require(again && *again == *url && again->Scheme() == url->Scheme());
    }

    std::wstring decoded = bytesAsText;
    klhelper::URLDecode(decoded);
    if (bytesAsText.find(L'\0') == std::wstring::npos)
    {
        std::wstring roundTrip = klhelper::URLEncode(bytesAsText, true);
        klhelper::URLDecode(roundTrip);
        Require(roundTrip == bytesAsText);
    }
    return 0;
}

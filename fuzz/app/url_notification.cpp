// Payloads of the URL notification, which any process of the user may post:
// the JSON reader and the URL inside. A URL that is taken must read again
// from its own text.
#include <cstdint>
#include <string>

#include "app/url/URLStarterBridge.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string payload(reinterpret_cast<const char*>(data), size);
    if (const auto url = URLStarterBridge::URLFromPayload(payload))
    {
        const auto again = Url::FromString(url->AbsoluteString());
        klfuzz::Require(again && *again == *url);
    }
    return 0;
}

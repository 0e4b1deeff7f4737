// Base64 text from outside (settings, server answers) decoded; whatever it
// decodes to must encode and decode to the same bytes, and any bytes must
// come back from their own encoding.
#include <cstdint>
#include <string>

#include "core/text/Base64.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = klhelper::Base64Decode(text);
    Require(klhelper::Base64Decode(klhelper::Base64Encode(
                reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size())) == decoded);

    const std::string encoded = klhelper::Base64Encode(data, size);
    Require(klhelper::Base64Decode(encoded) == text);

    // The wide form goes through UTF-8 first.
    const klhelper::ByteArrayTuple wideDecoded =
        klhelper::Base64Decode(klfuzz::BytesToWide(data, size));
    Require(klhelper::Base64Decode(klhelper::Base64Encode(wideDecoded)).ContentEquals(wideDecoded));
    return 0;
}

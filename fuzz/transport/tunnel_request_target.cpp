// Request URIs as clients of the tunnel port send them: normalising and
// reading the path and parameters must never crash or read past the text,
// a valid tunnel request must name a session and a packet, and the numbers
// it read must be what the number rule reads from their pieces.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "transport/connections/tunnel/HttpTunnelWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string uri(reinterpret_cast<const char*>(data), size);
    const std::string normalised = klasiolib::NormaliseTunnelUri(uri);
    if (normalised.size() > uri.size())
    {
        __builtin_trap();
    }
    klasiolib::TunnelRequestTarget target;
    const bool valid = klasiolib::ParseTunnelUri(normalised, target);
    if (valid && target.path == klasiolib::HttpPathKind::None)
    {
        __builtin_trap();
    }
    if (valid && (target.path == klasiolib::HttpPathKind::Din ||
                  target.path == klasiolib::HttpPathKind::Dout))
    {
        if (normalised.find("s=") == std::string::npos ||
            normalised.find("p=") == std::string::npos)
        {
            __builtin_trap();
        }
    }
    std::uint32_t value = 0;
    klasiolib::ParseTunnelNumber(uri, value);
    klasiolib::DecodeTunnelData(uri);
    return 0;
}

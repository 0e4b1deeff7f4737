// The session header that a tunnel server answers the first GET with, as
// the client reads it: either reader must reject what is not a whole header
// without reading past the bytes, and a header both readers accept cannot
// exist (a normal header is never a fast one).

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "transport/connections/tunnel/HttpTunnelWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::uint32_t session = 0;
    const bool normal = klasiolib::ReadNormalSessionHeader(data, size, session);
    const bool fast = klasiolib::HasFastSessionHeaderPrefix(data, size);
    if (normal && fast)
    {
        __builtin_trap();
    }
    if (normal && size != klasiolib::tunnelwire::kNormalSessionHeaderSize)
    {
        __builtin_trap();
    }
    if (fast)
    {
        klasiolib::ReadSessionNumber(data + 6, session);
    }
    return 0;
}

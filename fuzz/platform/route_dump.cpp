// A buffer of the kernel's route dump as the default-route watch reads it:
// the reading must stay inside the buffer whatever the lengths claim.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/machine/DefaultRouteWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // A copy of exactly the input's size, so that a read past it is caught.
    const std::vector<std::uint8_t> buffer(data, data + size);
    bool defaultRoute = false;
    bool done = false;
    klplatform::ReadRouteDump(buffer.data(), buffer.size(), 1, defaultRoute, done);
    return 0;
}

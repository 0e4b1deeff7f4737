// A proxy setting as the environment gives it: any text, read into a host
// and an optional port that never reach past the text.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/machine/SystemProxies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string value(reinterpret_cast<const char*>(data), size);
    const klplatform::SystemProxySetting setting = klplatform::ParseProxySetting(value);
    klfuzz::Require(setting.host.size() <= value.size());
    klfuzz::Require(!setting.port || (*setting.port >= 0 && *setting.port <= 99999));
    return 0;
}

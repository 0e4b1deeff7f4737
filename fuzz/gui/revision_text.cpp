// The configuration server's revision text. A number that is read must be
// read again from its own decimal form, with line ends anywhere in between.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/edition/customization/CustomConfigurationUpdater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klcustomizable::CustomConfigurationUpdater;
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (const auto revision = CustomConfigurationUpdater::ParseRevision(body))
    {
        const std::string decimal = std::to_string(*revision);
        klfuzz::Require(CustomConfigurationUpdater::ParseRevision(decimal) == revision);
        klfuzz::Require(CustomConfigurationUpdater::ParseRevision("\r" + decimal + "\r\n") ==
                        revision);
    }
    return 0;
}

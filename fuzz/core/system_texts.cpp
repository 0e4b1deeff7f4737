// Texts the machine reports about itself and the process reads from files:
// a network interface's MAC address ("xx:xx:xx:xx:xx:xx") and the kernel's
// release text ("6.1.0-18-amd64"). What reads must read the same from its
// own written form.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/machine/MachineHardware.h"
#include "platform/machine/OSVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::string text(reinterpret_cast<const char*>(data), size);

    klplatform::MachineHardware::MACAddress address{};
    if (klplatform::ParseMACAddress(text, address))
    {
        char written[18];
        std::snprintf(written, sizeof written, "%02X:%02x:%02x:%02x:%02x:%02X", address[0],
                      address[1], address[2], address[3], address[4], address[5]);
        klplatform::MachineHardware::MACAddress again{};
        Require(klplatform::ParseMACAddress(written, again) && again == address);
    }

    long major = 0;
    long minor = 0;
    if (klplatform::ParseReleaseMajorMinor(text.c_str(), major, minor))
    {
        Require(major >= 0 && minor >= 0);
        const std::string written = std::to_string(major) + "." + std::to_string(minor) + "-x";
        long majorAgain = -1;
        long minorAgain = -1;
        Require(klplatform::ParseReleaseMajorMinor(written.c_str(), majorAgain, minorAgain) &&
                majorAgain == major && minorAgain == minor);
    }
    return 0;
}

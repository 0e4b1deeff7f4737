#pragma once

#include <memory>
#include <string>

namespace klhelper
{

class ISettings;

// The values of the log start header that come from the machine and the
// moment rather than from the settings. The system form asks the real
// sources; tests give fixed values.
class LogHeaderEnvironment
{
public:
    virtual ~LogHeaderEnvironment() = default;

    // The current time text and the short time-zone text.
    virtual std::wstring StartTime() = 0;
    // The master server chosen for this machine.
    virtual std::wstring MasterServer(ISettings& settings) = 0;
    virtual std::wstring CPUBrand() = 0;
    // The processor-specific code path of the image and codec code.
    virtual std::wstring CPUExtensions() = 0;
    virtual std::wstring OSVersion() = 0;
    virtual bool Is64BitCapable() = 0;
    // Every local IPv4 address, joined by ",".
    virtual std::wstring LocalIPs() = 0;
    virtual int UserID() = 0;

    static std::unique_ptr<LogHeaderEnvironment> CreateSystem();
};

}  // namespace klhelper

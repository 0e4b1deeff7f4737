#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/application/desktop/SystemControls.h"
#include "platform/files/AtomicFile.h"
#include "platform/machine/CpuInfo.h"

namespace klplatform
{
namespace
{

std::string ReadFile(const std::string& path)
{
    std::string content;
    return ReadWholeFile(path, content) == 0 ? content : std::string();
}

}  // namespace

std::uint32_t PhysicalCoreCountFromCpuInfo(const std::string& cpuInfo)
{
    std::set<std::pair<std::string, std::string>> cores;
    std::uint32_t processors = 0;
    std::string physicalId;
    ForEachCpuInfoField(cpuInfo,
                        [&](const std::string& name, const std::string& value)
                        {
                            if (name == "processor")
                            {
                                ++processors;
                                physicalId.clear();
                            }
                            else if (name == "physical id")
                            {
                                physicalId = value;
                            }
                            else if (name == "core id")
                            {
                                cores.emplace(physicalId, value);
                            }
                        });
    return cores.empty() ? processors : static_cast<std::uint32_t>(cores.size());
}

std::uint64_t MaxFrequencyHzFromCpuInfo(const std::string& cpuInfo)
{
    double highestMHz = 0;
    ForEachCpuInfoField(cpuInfo,
                        [&](const std::string& name, const std::string& value)
                        {
                            if (name == "cpu MHz")
                            {
                                char* end = nullptr;
                                const double mhz = std::strtod(value.c_str(), &end);
                                if (end != value.c_str() && mhz > highestMHz)
                                {
                                    highestMHz = mhz;
                                }
                            }
                        });
    return static_cast<std::uint64_t>(highestMHz * 1000000.0);
}

std::uint32_t PhysicalCpuCount()
{
    const std::uint32_t cores = PhysicalCoreCountFromCpuInfo(ReadCpuInfo());
    if (cores != 0)
    {
        return cores;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::uint32_t>(online) : 0;
}

std::uint64_t MaxCpuFrequencyHz()
{
    // The kernel's frequency driver gives kHz; without a driver (virtual
    // machines) the current rate of /proc/cpuinfo is the best there is.
    const std::string khz =
        TrimBlanks(ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (!khz.empty())
    {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(khz.c_str(), &end, 10);
        if (*end == '\0' && value != 0)
        {
            return static_cast<std::uint64_t>(value) * 1000;
        }
    }
    return MaxFrequencyHzFromCpuInfo(ReadCpuInfo());
}

std::string HardwareModel()
{
    return TrimBlanks(ReadFile("/sys/class/dmi/id/product_name"));
}

}  // namespace klplatform

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "platform/SystemControls.h"

namespace klplatform
{
namespace
{

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
    {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
    {
        return std::string();
    }
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Splits "name : value" lines; calls `visit` with the trimmed name and value.
template <typename Visit>
void ForEachField(const std::string& cpuInfo, Visit visit)
{
    std::istringstream lines(cpuInfo);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            visit(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
    }
}

}  // namespace

std::uint32_t PhysicalCoreCountFromCpuInfo(const std::string& cpuInfo)
{
    std::set<std::pair<std::string, std::string>> cores;
    std::uint32_t processors = 0;
    std::string physicalId;
    ForEachField(cpuInfo,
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
    ForEachField(cpuInfo,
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
    const std::uint32_t cores = PhysicalCoreCountFromCpuInfo(ReadFile("/proc/cpuinfo"));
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
    const std::string khz = Trim(ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (!khz.empty())
    {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(khz.c_str(), &end, 10);
        if (*end == '\0' && value != 0)
        {
            return static_cast<std::uint64_t>(value) * 1000;
        }
    }
    return MaxFrequencyHzFromCpuInfo(ReadFile("/proc/cpuinfo"));
}

std::string HardwareModel()
{
    return Trim(ReadFile("/sys/class/dmi/id/product_name"));
}

}  // namespace klplatform

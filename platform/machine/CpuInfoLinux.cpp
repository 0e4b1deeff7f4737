#include <sys/utsname.h>

#include <sstream>

#include "platform/files/AtomicFile.h"
#include "platform/machine/CpuInfo.h"

namespace klplatform
{

std::string TrimBlanks(const std::string& text)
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

void ForEachCpuInfoField(
    const std::string& cpuInfo,
    const std::function<void(const std::string& name, const std::string& value)>& visit)
{
    std::istringstream lines(cpuInfo);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            visit(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
        }
    }
}

std::string ReadCpuInfo()
{
    std::string content;
    return ReadWholeFile("/proc/cpuinfo", content) == 0 ? content : std::string();
}

std::string CpuBrandFromCpuInfo(const std::string& cpuInfo)
{
    std::string brand;
    bool found = false;
    ForEachCpuInfoField(cpuInfo,
                        [&](const std::string& name, const std::string& value)
                        {
                            if (!found && name == "model name")
                            {
                                brand = value;
                                found = true;
                            }
                        });
    return brand;
}

std::string CpuBrand()
{
    return CpuBrandFromCpuInfo(ReadCpuInfo());
}

bool Is64BitCapableMachine()
{
    utsname names{};
    if (uname(&names) == 0)
    {
        const std::string machine = names.machine;
        if (machine.find("64") != std::string::npos || machine == "s390x")
        {
            return true;
        }
    }
    // The first "flags" line speaks for every processor.
    bool seenFlags = false;
    bool longMode = false;
    ForEachCpuInfoField(ReadCpuInfo(),
                        [&](const std::string& name, const std::string& value)
                        {
                            if (seenFlags || name != "flags")
                            {
                                return;
                            }
                            seenFlags = true;
                            std::istringstream words(value);
                            std::string word;
                            while (words >> word)
                            {
                                longMode = longMode || word == "lm";
                            }
                        });
    return longMode;
}

}  // namespace klplatform

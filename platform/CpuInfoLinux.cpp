#include <fstream>
#include <sstream>

#include "platform/CpuInfo.h"

namespace klplatform
{
namespace
{

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
    {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string CpuBrandFromCpuInfo(const std::string& cpuInfo)
{
    std::istringstream lines(cpuInfo);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
        {
            continue;
        }
        if (Trim(line.substr(0, colon)) == "model name")
        {
            return Trim(line.substr(colon + 1));
        }
    }
    return std::string();
}

std::string CpuBrand()
{
    std::ifstream file("/proc/cpuinfo");
    if (!file)
    {
        return std::string();
    }
    std::ostringstream content;
    content << file.rdbuf();
    return CpuBrandFromCpuInfo(content.str());
}

}  // namespace klplatform

#include <sys/utsname.h>

namespace klplatform
{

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
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line))
    {
        if (line.compare(0, 5, "flags") == 0)
        {
            std::istringstream words(line.substr(
                line.find(':') == std::string::npos ? line.size() : line.find(':') + 1));
            std::string word;
            while (words >> word)
            {
                if (word == "lm")
                {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

}  // namespace klplatform

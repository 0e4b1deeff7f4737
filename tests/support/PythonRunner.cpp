#include "tests/support/PythonRunner.h"

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace kltest
{
namespace
{

std::optional<std::string> RunCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        output.append(buffer, count);
    }
    const int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        return std::nullopt;
    }
    return output;
}

}  // namespace

bool PythonAvailable()
{
    static const bool available = RunCommand("python3 -c pass 2>/dev/null").has_value();
    return available;
}

std::optional<std::string> RunPython(const std::string& script)
{
    TempDir dir;
    const std::string path = dir.File("check.py");
    {
        std::ofstream file(path, std::ios::binary);
        file << script;
        if (!file)
        {
            return std::nullopt;
        }
    }
    return RunCommand("python3 '" + path + "' 2>/dev/null");
}

}  // namespace kltest

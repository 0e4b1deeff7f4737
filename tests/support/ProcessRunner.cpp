#include "tests/support/ProcessRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/process/ChildProcess.h"

namespace kltest
{

ProcessResult RunProcess(const std::vector<std::string>& argv, ErrorOutput errors)
{
    ProcessResult result;
    int error = 0;
    klplatform::RunAndCaptureOutput(argv, result.output, result.exitStatus, error,
                                    errors == ErrorOutput::Capture
                                        ? klplatform::ChildErrorOutput::Capture
                                        : klplatform::ChildErrorOutput::Discard,
                                    true);
    return result;
}

ProcessResult RunOpenSsl(const std::vector<std::string>& args, ErrorOutput errors)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, errors);
}

bool ToolAvailable(const std::string& program)
{
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(program);
    if (it == known.end())
    {
        // An executable file of that name on the search path (`command -v`
        // is a shell builtin; tools differ in the arguments they answer 0 to).
        bool found = program.find('/') != std::string::npos && access(program.c_str(), X_OK) == 0;
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; !found && start <= folders.size();)
        {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::string folder = folders.substr(start, end - start);
            found = program.find('/') == std::string::npos &&
                    access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0;
            start = end + 1;
        }
        it = known.emplace(program, found).first;
    }
    return it->second;
}

std::string PythonProgram()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool PythonAvailable()
{
    return ToolAvailable(PythonProgram());
}

std::optional<std::string> RunPython(const std::string& script,
                                     const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {PythonProgram(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(argv);
    if (result.exitStatus != 0)
    {
        return std::nullopt;
    }
    return std::move(result.output);
}

}  // namespace kltest

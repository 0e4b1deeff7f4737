#include "tests/support/ProcessRunner.h"

#include <unistd.h>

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
        // `command -v` is a shell builtin; ask the program itself instead.
        const bool python = program.find("python3") != std::string::npos;
        std::vector<std::string> argv = {program, python ? "-c" : "version"};
        if (python)
        {
            argv.push_back("pass");
        }
        it = known.emplace(program, RunProcess(argv).exitStatus == 0).first;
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

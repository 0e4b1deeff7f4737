#include "app/utilities/system/ShellTask.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/process/ChildProcess.h"

std::optional<std::string> ShellTask::RunShellCommand(const std::string& commandLine)
{
    return RunCommand({"/bin/sh", "-c", commandLine});
}

std::optional<std::string> ShellTask::RunCommand(const std::vector<std::string>& argv)
{
    std::string output;
    int exitStatus = 0;
    int error = 0;
    if (!klplatform::RunAndCaptureOutput(argv, output, exitStatus, error))
    {
        klhelper::Log(klhelper::LogFormat(L"ShellTask: %1% not started (error %2%)") %
                          klhelper::Utf8ToWString(argv.empty() ? std::string() : argv[0]) % error,
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    // Valid UTF-8 survives the round trip unchanged; anything else loses bytes.
    if (klhelper::WStringToUtf8(klhelper::Utf8ToWString(output)) != output)
    {
        return std::nullopt;
    }
    return output;
}

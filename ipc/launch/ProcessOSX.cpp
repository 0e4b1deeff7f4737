#include "ipc/launch/ProcessOSX.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/process/ChildProcess.h"

namespace klhelper
{

ProcessOSX::ProcessOSX(std::wstring executable, std::wstring argumentLine)
    : m_executable(std::move(executable)), m_argumentLine(std::move(argumentLine))
{
}

std::vector<std::string> ProcessOSX::SplitArgumentLine(const std::wstring& argumentLine)
{
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t blank = argumentLine.find(L' ', start);
        arguments.push_back(ToUtf8(argumentLine.substr(start, blank - start)));
        if (blank == std::wstring::npos)
        {
            return arguments;
        }
        start = blank + 1;
    }
}

int ProcessOSX::Start(const std::wstring& executable, const std::wstring& argumentLine)
{
    std::vector<std::string> argv{ToUtf8(executable)};
    for (std::string& argument : SplitArgumentLine(argumentLine))
    {
        argv.push_back(std::move(argument));
    }
    int error = 0;
    int processId = 0;
    if (!klplatform::LaunchWithoutWaiting(argv, error, processId))
    {
        Log(LogFormat(L"ProcessOSX::Start(): %1% could not be started (error %2%)") % executable %
                error,
            LogLevelError);
        processId = 0;
    }
    SetProcessId(processId);
    return processId;
}

bool ProcessOSX::Start()
{
    return Start(m_executable, m_argumentLine) != 0;
}

int ProcessOSX::Attach(int /*value*/, bool /*flag*/, int processId)
{
    SetProcessId(processId);
    return processId;
}

std::shared_ptr<ProcessOSX> ProcessOSX::Open(int value, bool flag, int processId)
{
    auto process = std::make_shared<ProcessOSX>();
    process->Attach(value, flag, processId);
    return process;
}

}  // namespace klhelper

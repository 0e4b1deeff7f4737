#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/io/ProcessBase.h"

namespace klhelper
{

// The handle of a product process that this one starts or tracks (the
// desktop process of an OS session). Keeps only the process ID.
class ProcessOSX : public ProcessBase
{
public:
    ProcessOSX() = default;
    ProcessOSX(std::wstring executable, std::wstring argumentLine);

    // Starts the executable with the argument line split at every blank (two
    // blanks in a row give an empty argument, an empty line one empty
    // argument); the new process's ID, 0 when it could not be started.
    int Start(const std::wstring& executable, const std::wstring& argumentLine);
    // Start with the executable and line given to the constructor.
    bool Start() override;
    // Tracks a running process; this platform keeps only its ID.
    int Attach(int value, bool flag, int processId);
    static std::shared_ptr<ProcessOSX> Open(int value, bool flag, int processId);

    static std::vector<std::string> SplitArgumentLine(const std::wstring& argumentLine);

private:
    std::wstring m_executable;
    std::wstring m_argumentLine;
};

}  // namespace klhelper

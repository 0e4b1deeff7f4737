#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kltest
{

struct ProcessResult
{
    int exitStatus = -1;  // -1 when the program could not start or did not exit normally
    std::string output;   // what it wrote to standard output
};

// What becomes of a program's standard error.
enum class ErrorOutput
{
    Discard,
    Capture,  // into `output`, interleaved with standard output (for failure messages)
};

// Runs a program found on PATH with the given arguments (no shell), captures
// its standard output and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         ErrorOutput errors = ErrorOutput::Discard);

// RunProcess({"openssl", args...}).
ProcessResult RunOpenSsl(const std::vector<std::string>& args,
                         ErrorOutput errors = ErrorOutput::Discard);

// True when `program` can be started from PATH (checked once per name).
bool ToolAvailable(const std::string& program);

// The python3 to start: the distribution's interpreter when there is one
// (a version manager's shim on PATH can take seconds per start).
std::string PythonProgram();

// Checks against python3's standard library (zlib, base64, uuid, …): tests
// that use them skip when no interpreter is present.
bool PythonAvailable();

// Runs `python3 -c script args...`; its standard output when it exited with
// status 0, nothing otherwise.
std::optional<std::string> RunPython(const std::string& script,
                                     const std::vector<std::string>& args = {});

}  // namespace kltest

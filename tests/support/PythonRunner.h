#pragma once

#include <optional>
#include <string>

namespace kltest
{

// Checks against python3's standard library (base64, uuid, …): tests that use
// them skip when no interpreter is present.
bool PythonAvailable();

// Runs the script with python3 and returns what it wrote to standard output;
// nothing when python3 could not run it or it exited with an error.
std::optional<std::string> RunPython(const std::string& script);

}  // namespace kltest

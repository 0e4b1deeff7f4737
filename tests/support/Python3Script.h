#pragma once

#include <string>
#include <vector>

namespace kltest
{

// Runs `python3 -c script args...` without a shell and waits for it.
// Returns the exit status, or -1 when python3 could not be started or did
// not exit normally.
int RunPython3Script(const std::string& script, const std::vector<std::string>& args);

// True when `python3` can be started from PATH.
bool HavePython3();

}  // namespace kltest

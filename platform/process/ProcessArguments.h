#pragma once

#include <string>
#include <vector>

namespace klplatform
{

// The command line the process was started with, as the entry point recorded
// it (the program name first). Empty until recorded. Any thread.
void SetProcessArguments(int argc, const char* const* argv);
std::vector<std::string> GetProcessArguments();

}  // namespace klplatform

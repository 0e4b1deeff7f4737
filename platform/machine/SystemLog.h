#pragma once

#include <string>

namespace klplatform
{

// Writes one message (UTF-8) to the system log with the critical priority.
void WriteSystemLog(const std::string& message);
// The same with the informational priority.
void WriteSystemLogInfo(const std::string& message);

}  // namespace klplatform

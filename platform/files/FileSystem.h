#pragma once

#include <string>

namespace klplatform
{

// Renames `source` to `target` unless `target` exists. Returns 0 on success,
// else the system error number (EXDEV when the two are on different file
// systems).
int RenameNoReplace(const std::string& source, const std::string& target);

// Folder of the running executable (UTF-8, no trailing slash); empty when it
// cannot be found.
std::string ExecutableDirectory();

}  // namespace klplatform

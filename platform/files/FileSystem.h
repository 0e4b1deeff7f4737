#pragma once

#include <ctime>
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

// Last modification time of a file or folder (a link is followed), in whole
// seconds since 1970: what the standard library's file clock cannot give in
// C++17. Returns 0 on success, else the system error number.
int ModificationTime(const std::string& path, std::time_t& time);
// Sets the modification time (whole seconds since 1970); the access time
// stays. Returns 0 on success, else the system error number.
int SetModificationTime(const std::string& path, std::time_t time);

}  // namespace klplatform

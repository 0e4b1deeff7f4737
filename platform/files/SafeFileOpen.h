#pragma once

#include <cstdio>
#include <string>

namespace klplatform
{

// Opens a file like fopen with a stdio mode text ("r", "r+", "w", "w+", "a",
// "a+", optionally with "b"), but never through a symbolic link and never a
// file that belongs to another user than the effective one. A truncating
// mode truncates only after the owner was checked. Returns null and sets
// `error` to the system error number on failure. With `userOnly`, a new file
// gets mode 0600 and an existing one loses every permission of group and
// others.
std::FILE* OpenOwnFileNoFollow(const std::string& path, const std::string& mode, int& error,
                               bool userOnly = false);

}  // namespace klplatform

#pragma once

#include <string>

namespace klinterprocessbase
{

// What a root process does for the product's other processes. Each does
// nothing (false) unless this process runs as root. Any thread.

// Starts the system's package installer for the package (one argument, no
// shell) with the root volume as target, without waiting; false for an empty
// path or when it could not be started.
bool RunPackageInstaller(const std::wstring& packagePath);
// Writes the text as UTF-8 through a temporary file renamed over the path,
// then makes root its owner (group unchanged); false for an empty path or
// text, or when either step failed.
bool WriteFileAsRoot(const std::wstring& path, const std::wstring& text);

}  // namespace klinterprocessbase

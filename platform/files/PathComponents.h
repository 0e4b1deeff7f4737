#pragma once

#include <string>

namespace klplatform
{

// The parts of a "/"-separated path (UTF-8), taken from its text alone. Any
// thread.

// The path without trailing slashes; the root stays "/".
std::string WithoutTrailingSlashes(std::string path);
// Everything before the last "/": "/" for a path right below the root, empty
// for a path without a slash.
std::string ParentFolderOf(const std::string& path);
// Everything after the last "/"; the whole path when it has none.
std::string LastComponentOf(const std::string& path);

}  // namespace klplatform

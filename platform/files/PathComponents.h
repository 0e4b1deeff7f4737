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
// `name` below `folder`, with one "/" between them when neither has it at the
// seam. Unlike the standard library's path append, an absolute `name` stays
// below the folder and an empty one adds no slash.
std::string AppendPathComponent(const std::string& folder, const std::string& name);

}  // namespace klplatform

#pragma once

#include <cstdio>
#include <string>

namespace klplatform
{

// True when the operating system grants the calling process both read and
// write access to the path (UTF-8).
bool HasReadWriteAccess(const std::string& path);

// A new, empty file created exclusively beside `target` (in its folder, with
// a name derived from the target's), for writing a replacement that is
// renamed over the target once complete: CreateReplacementFileBelowFolder
// (ContainedReplacementFile.h) with the target's folder and name. A link in
// the target's place is replaced, never followed; the file gets the
// permission bits of a regular file it replaces, else the usual ones of a new
// file. Fails (null, `error` set to the system error number) when the target
// is a folder or a regular file the caller may not write, or when the folder
// does not allow a new file. `temporaryPath` receives the file's path.
std::FILE* CreateReplacementFile(const std::string& target, std::string& temporaryPath, int& error);

// Renames `source` over `target` (replacing it atomically). Returns 0 on
// success, else the system error number.
int ReplaceFile(const std::string& source, const std::string& target);

}  // namespace klplatform

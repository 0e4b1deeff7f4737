#pragma once

#include <cstdio>
#include <string>

namespace klplatform
{

// A replacement file (see CreateReplacementFile, FileAccess.h) for a file that a partner
// names inside a folder that the user chose: the new file beside `name` is
// created exclusively with OpenFileBelowFolder (ContainedFileOpen.h), so it
// is never reached through a link, and the entry now under `name` is looked
// at without following a link. A link there is left to be replaced by the
// new file when that is renamed over it (ReplaceFile), never written through
// and its target never looked at; a folder or any other entry that is not a
// regular file refuses (EISDIR, EINVAL), as does a regular file the caller
// may not write (EACCES). `name` is one plain component (else EINVAL). The
// new file gets the permission bits of a regular file it replaces, else the
// usual ones of a new file. `temporaryPath` receives its path; the path to
// rename it over is JoinBelowFolder(folder, name). Any thread.
std::FILE* CreateReplacementFileBelowFolder(const std::string& folder, const std::string& name,
                                            std::string& temporaryPath, int& error);

}  // namespace klplatform

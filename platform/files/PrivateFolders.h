#pragma once

#include <string>
#include <vector>

namespace klplatform
{

// Folders that belong to the effective user alone (mode 0700, owned by the
// user, not a symbolic link), for lock files and local sockets that other
// users must neither create, replace nor reach. Any thread.
//
// Each function answers the folder's path (UTF-8, no trailing slash), or an
// empty text with `error` set to the system error number when no such folder
// can be had.
//
// A folder of the expected name that is not private (made by another
// account, open to group or others, a symbolic link, not a folder) is never
// used: a new private folder beside it ("<name>-XXXXXX") takes its place for
// the rest of the process, and the replacement is recorded once for
// TakeUntrustedFolderNotices().

// The user's private folder, "kolmarinth-<uid>", created when missing, in:
// "$KL_HOME/tmp" when KL_HOME is set (so that every instance with a home of
// its own has folders of its own, whatever XDG_RUNTIME_DIR and TMPDIR say);
// else $XDG_RUNTIME_DIR when it is set, absolute and private to the user;
// else the temporary folder ($TMPDIR when it is an absolute path, else
// "/tmp").
std::string PerUserTemporaryFolder(int& error);

// The user's runtime folder: $XDG_RUNTIME_DIR when KL_HOME is not set and
// the variable is set, absolute and private to the user; otherwise "runtime"
// inside PerUserTemporaryFolder(), created when missing.
std::string PrivateRuntimeFolder(int& error);

// `parent` (itself private) joined with `name`, created with mode 0700 when
// missing and checked like the folders above.
std::string PrivateSubfolder(const std::string& parent, const std::string& name, int& error);

// True when `path` is a directory (not a link) owned by the effective user
// with no permission bits for group or others.
bool IsPrivateFolder(const std::string& path);

// Makes `path` and its missing parents with mode 0700, and takes the rights of
// group and others from `path` when it is an existing folder of the user: for
// the user's own folders of the product (logs, data), which nobody else
// needs to enter. False, with `error` set, when a folder cannot be made.
bool MakeUserOnlyFolder(const std::string& path, int& error);

// One line for each folder found not trusted since the last call, naming
// the folder, why it is not trusted and what is used instead; each is
// answered once, so that a process says it once however often it asks for
// the folder.
std::vector<std::string> TakeUntrustedFolderNotices();

}  // namespace klplatform

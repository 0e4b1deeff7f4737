#pragma once

#include <string>

namespace klplatform
{

// Folders that belong to the effective user alone (mode 0700, owned by the
// user, not a symbolic link), for lock files and local sockets that other
// users must neither create, replace nor reach. Any thread.
//
// Each function answers the folder's path (UTF-8, no trailing slash), or an
// empty text with `error` set to the system error number when no such folder
// can be had (EPERM: a folder of that name exists but is not private to the
// user; the program then does without it rather than trust it).

// The user's private folder under the temporary folder ($TMPDIR when it is
// an absolute path, else "/tmp"): "kolmarinth-<uid>", created when missing.
std::string PerUserTemporaryFolder(int& error);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is set, absolute and
// private to the user; otherwise "runtime" inside PerUserTemporaryFolder(),
// created when missing.
std::string PrivateRuntimeFolder(int& error);

// `parent` (itself private) joined with `name`, created with mode 0700 when
// missing and checked like the folders above.
std::string PrivateSubfolder(const std::string& parent, const std::string& name, int& error);

// True when `path` is a directory (not a link) owned by the effective user
// with no permission bits for group or others.
bool IsPrivateFolder(const std::string& path);

}  // namespace klplatform

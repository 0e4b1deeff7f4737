#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/files/FileDescriptor.h"

namespace klplatform
{

// Opening files that a partner names inside a folder that the user chose.
//
// A name that a partner sends is checked as text before it reaches these
// functions, but a text check cannot see the file system: a symbolic link in
// the target folder (or one below it) would carry the write elsewhere. These
// functions therefore walk the relative path one component at a time from
// the opened folder (`openat` with `O_NOFOLLOW`), so that no link on the way
// and no link in the last place is ever followed, whatever happens to the
// folder in between. The folder itself is taken as it is: the user chose it.
//
// `relativePath` is UTF-8 with "/" between components; an absolute path, an
// empty component and "." or ".." are refused with EINVAL, a link on the way
// or in the last place with ELOOP, a non-folder on the way with ENOTDIR.
// Every descriptor is close-on-exec. Any thread; no shared state.

// Opens the regular file `relativePath` below `folder` with the open(2)
// `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT ...) and,
// for a new file, `mode`. With `createFolders`, missing folders on the way are
// made (mode 0755, lessened by the umask). Anything but a regular file in the
// last place (a folder, a device, a pipe, which would block an open for
// writing) is refused with EISDIR or EINVAL before anything is read or
// written. On failure the descriptor is invalid and `error` holds the system
// error number.
FileDescriptor OpenFileBelowFolder(const std::string& folder, const std::string& relativePath,
                                   int flags, mode_t mode, bool createFolders, int& error);

// Makes the folder `relativePath` below `folder` and every missing one on the
// way (mode 0755, lessened by the umask); an existing folder is fine. Returns 0
// or the system error number.
int MakeFoldersBelowFolder(const std::string& folder, const std::string& relativePath);

// Whether the file system that holds `folder` has room for `bytes` more bytes
// (statvfs: the blocks available to this user). A folder whose file system
// cannot be asked is given the benefit of the doubt: the writes themselves
// then report a full disk.
bool FolderHasRoomFor(const std::string& folder, std::uint64_t bytes);

// The path that the text of `relativePath` names below `folder`, for log
// lines and for the callers that keep paths: "folder/relativePath" with one
// "/" between them.
std::string JoinBelowFolder(const std::string& folder, const std::string& relativePath);

}  // namespace klplatform

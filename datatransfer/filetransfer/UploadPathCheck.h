#pragma once

#include <string>

namespace kldatatransceiver
{

// Whether a path that a partner sends during an upload lies inside the
// upload's target folder: absolute, without a ".." component, and below the
// target after lexical normalisation (the target itself counts only when
// `folderItself`). An empty target holds nothing. UTF-8 paths; any thread.
bool IsInsideUploadFolder(const std::string& target, const std::string& path, bool folderItself);

// Whether a name or path that a partner sends holds a control character
// (below 0x20, a NUL among them). Such a name is refused wherever this side
// would make or write what it names: a NUL would cut the name short at the
// system call, a line break would go into the file system and its listings.
bool HasControlCharacter(const std::wstring& name);

}  // namespace kldatatransceiver

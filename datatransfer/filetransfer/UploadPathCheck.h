#pragma once

#include <string>

namespace kldatatransceiver
{

// Whether a path that a partner sends during an upload lies inside the
// upload's target folder: absolute, without a ".." component, and below the
// target after lexical normalisation (the target itself counts only when
// `folderItself`). An empty target holds nothing. UTF-8 paths; any thread.
bool IsInsideUploadFolder(const std::string& target, const std::string& path, bool folderItself);

}  // namespace kldatatransceiver

#pragma once

#include <string>
#include <vector>

namespace klgui
{

// Asks the person where a file is saved, in the system's save panel run
// modally: the panel starts in `directory` (empty: its own default) with
// `fileName` in its name field (when not empty) and, when `fileTypes` is not
// empty, allows only those extensions (without dot). True when the person
// chose a path: it replaces `fileName`; false leaves `fileName` as passed.
//
// Threads: the main thread; the run blocks the caller until the person
// decides.
bool ShowSaveFileDialog(std::wstring& fileName, const std::wstring& directory,
                        const std::vector<std::wstring>& fileTypes);

}  // namespace klgui

#pragma once

#include <string>

namespace kldatatransceiver
{

// Names of received entries become file names inside a destination folder.
// A partner may send any text, so every name is checked before it becomes a
// path, and the path is built in one place.

// False for an empty name, ".", "..", and a name holding "/", "\" or a
// character below 0x20 (NUL among them).
bool IsAcceptableEntryName(const std::wstring& name);

// The destination folder joined with an acceptable name (UTF-8); empty when
// the name is not acceptable or the result would not lie directly in the
// folder.
std::string JoinEntryPath(const std::wstring& destinationFolder, const std::wstring& name);

// `name` when nothing exists under it in the folder, else the first of
// "stem (1).ext", "stem (2).ext" … that is free. The extension is what
// follows the last dot that is not the first character. Empty when no free
// name was found or the name is not acceptable.
std::wstring FreeEntryName(const std::wstring& destinationFolder, const std::wstring& name);

}  // namespace kldatatransceiver
